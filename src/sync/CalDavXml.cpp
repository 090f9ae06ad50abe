/*
 * Turns WebDAV multistatus bodies into plain structures and builds the XML bodies of the requests.
 * parse() walks the root and hands each response to readResponse(), which passes propstats to
 * readPropstat() and their properties to readValue(). All of them move one shared stream reader,
 * so each must consume its element up to the end tag before returning, or its caller would lose
 * its place. Hrefs pass through resolve() and canonicalHref() on the way in and encodedHref() on
 * the way out, so different spellings of one path compare equal.
 */
#include "sync/CalDavXml.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace CalDavXml {

namespace {

// Compares the namespace and not the prefix, since "D:href" and "d:href" can be the same element.
bool is(const QXmlStreamReader& xml, const QString& ns, QLatin1String name)
{
    return xml.namespaceUri() == ns && xml.name() == name;
}

QString resolve(const QUrl& base, const QString& href)
{
    const QUrl url = base.resolved(QUrl(href.trimmed(), QUrl::TolerantMode));
    return canonicalHref(url.path(QUrl::FullyEncoded));
}

// "HTTP/1.1 404 Not Found" -> 404; 0 when unreadable.
int statusCode(const QString& line)
{
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// Entered just after the property's start tag and left after its end tag. depth counts open
// elements, the property itself being 1, so text and children are taken from the top level only,
// while hrefs and comps are found at any depth.
void readValue(QXmlStreamReader& xml, const QUrl& base, Prop* prop)
{
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth == 1)
                prop->children << key(xml.namespaceUri().toString(), xml.name().toString());
            if (is(xml, kDav, QLatin1String("href"))) {
                // readElementText() also consumes the end tag, so depth must not go up for an
                // href.
                prop->hrefs << resolve(base, xml.readElementText());
            } else {
                if (is(xml, kCalDav, QLatin1String("comp")))
                    prop->comps << xml.attributes().value(QLatin1String("name")).toString().toUpper();
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
            if (depth == 1)
                prop->text += xml.text();
            break;
        default: break;
        }
    }
}

void readPropstat(QXmlStreamReader& xml, const QUrl& base, Entry* entry)
{
    // Properties are held back until the end because the status usually follows them. With a
    // status outside 2xx they are dropped, so a property the server reports as 404 looks the same
    // as one it never mentioned.
    QHash<QString, Prop> props;
    int status = 200; // a propstat without status is taken as found
    while (xml.readNextStartElement()) {
        if (is(xml, kDav, QLatin1String("status"))) {
            status = statusCode(xml.readElementText());
        } else if (is(xml, kDav, QLatin1String("prop"))) {
            while (xml.readNextStartElement()) {
                Prop prop;
                const QString name = key(xml.namespaceUri().toString(), xml.name().toString());
                readValue(xml, base, &prop);
                props.insert(name, prop);
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    if (status >= 200 && status < 300)
        entry->props.insert(props);
}

// A status directly in the response, as for a removed object in a sync report, goes to
// entry.status; those inside propstats only decide which properties are kept.
void readResponse(QXmlStreamReader& xml, const QUrl& base, MultiStatus* out)
{
    Entry entry;
    while (xml.readNextStartElement()) {
        if (is(xml, kDav, QLatin1String("href")))
            entry.hrefs << resolve(base, xml.readElementText());
        else if (is(xml, kDav, QLatin1String("status")))
            entry.status = statusCode(xml.readElementText());
        else if (is(xml, kDav, QLatin1String("propstat")))
            readPropstat(xml, base, &entry);
        else
            xml.skipCurrentElement();
    }
    // Without an href the entry could not be tied to any object.
    if (!entry.hrefs.isEmpty())
        out->entries << entry;
}

void startDocument(QXmlStreamWriter& xml)
{
    // Namespaces written before the first element are declared on that element, so the whole body
    // can use the prefixes.
    xml.writeStartDocument();
    xml.writeNamespace(kDav, QStringLiteral("d"));
    xml.writeNamespace(kCalDav, QStringLiteral("c"));
}

} // namespace

// Decodes percent escapes except those for "%" and "/": "/a%2fb%20c" becomes "/a%2Fb c" and
// "/50%.ics" becomes "/50%25.ics". Applying it to its own result changes nothing, so callers may
// pass hrefs that are already canonical.
QString canonicalHref(const QString& hrefOrUrl)
{
    QByteArray path = hrefOrUrl.toUtf8();
    if (hrefOrUrl.contains(QLatin1String("://")))
        path = QUrl(hrefOrUrl, QUrl::TolerantMode).path(QUrl::FullyEncoded).toUtf8();
    // The bounds check lets an escape cut off at the end of the path, such as "%4", count as a
    // stray percent sign.
    auto hex = [&](qsizetype i) { return i < path.size() && isxdigit(static_cast<unsigned char>(path.at(i))); };
    QByteArray decoded;
    decoded.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char c = path.at(i);
        if (c != '%') {
            decoded += c;
        } else if (!hex(i + 1) || !hex(i + 2)) {
            decoded += "%25"; // a stray percent sign stands for itself
        } else {
            const char byte = QByteArray::fromHex(path.mid(i + 1, 2)).at(0);
            // These two would change the path's meaning once decoded.
            decoded += byte == '%' ? QByteArray("%25") : byte == '/' ? QByteArray("%2F") : QByteArray(1, byte);
            i += 2;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The bytes are decoded during this conversion to QString, so hasError() has a meaning only
    // after it.
    const QString text = utf8(decoded);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: bytes beyond ASCII stay encoded, the only faithful form.
    QString encoded;
    // "/caf%e9" ends here as "/caf%E9"; the upper-case digits give each byte a single spelling.
    for (const char c : std::as_const(decoded)) {
        if (static_cast<unsigned char>(c) < 0x80)
            encoded += QLatin1Char(c);
        else
            encoded += QLatin1Char('%') + QString::number(static_cast<unsigned char>(c), 16).toUpper();
    }
    return encoded;
}

QByteArray encodedHref(const QString& href)
{
    // '%' stays: the canonical form keeps only "%25" and "%2F" encoded.
    return QUrl::toPercentEncoding(href, "/%:@!$&'()*+,;=");
}

QString key(const QString& ns, const QString& name)
{
    return QLatin1Char('{') + ns + QLatin1Char('}') + name;
}

// On false, out may still hold the entries read before the error.
bool parse(const QByteArray& body, const QUrl& requestUrl, MultiStatus* out, QString* error)
{
    *out = {};
    QXmlStreamReader xml(body);
    if (xml.readNextStartElement()) {
        // Raising the error on the reader skips both loops below and leads to the same message as
        // malformed XML, line number included.
        if (!is(xml, kDav, QLatin1String("multistatus")))
            xml.raiseError(QStringLiteral("the answer is not a WebDAV multistatus"));
        while (!xml.hasError() && xml.readNextStartElement()) {
            if (is(xml, kDav, QLatin1String("response")))
                readResponse(xml, requestUrl, out);
            else if (is(xml, kDav, QLatin1String("sync-token")))
                out->syncToken = xml.readElementText().trimmed();
            else
                xml.skipCurrentElement();
        }
    }
    if (!xml.hasError()) {
        // Anything after the root element must still be well formed.
        while (!xml.atEnd())
            xml.readNext();
    }
    if (xml.hasError()) {
        *error = QStringLiteral("The server's answer could not be read (line %1: %2).")
                     .arg(xml.lineNumber())
                     .arg(xml.errorString());
        return false;
    }
    return true;
}

QByteArray propfind(const QList<QPair<QString, QString>>& props)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDocument(xml);
    xml.writeNamespace(kApple, QStringLiteral("a"));
    xml.writeStartElement(kDav, QStringLiteral("propfind"));
    xml.writeStartElement(kDav, QStringLiteral("prop"));
    // props may name kApple properties too, hence the extra namespace above.
    for (const auto& [ns, name] : props)
        xml.writeEmptyElement(ns, name);
    // Closes the elements still open, here prop and propfind.
    xml.writeEndDocument();
    return body;
}

QByteArray syncCollection(const QByteArray& token)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDocument(xml);
    xml.writeStartElement(kDav, QStringLiteral("sync-collection"));
    // An empty token still writes the element, which asks for the initial sync.
    xml.writeTextElement(kDav, QStringLiteral("sync-token"), QString::fromUtf8(token));
    xml.writeTextElement(kDav, QStringLiteral("sync-level"), QStringLiteral("1"));
    xml.writeStartElement(kDav, QStringLiteral("prop"));
    xml.writeEmptyElement(kDav, QStringLiteral("getetag"));
    xml.writeEmptyElement(kDav, QStringLiteral("getcontenttype"));
    xml.writeEndDocument();
    return body;
}

QByteArray multiget(const QStringList& hrefs)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    startDocument(xml);
    xml.writeStartElement(kCalDav, QStringLiteral("calendar-multiget"));
    xml.writeStartElement(kDav, QStringLiteral("prop"));
    xml.writeEmptyElement(kDav, QStringLiteral("getetag"));
    xml.writeEmptyElement(kCalDav, QStringLiteral("calendar-data"));
    // Closes prop, so that the hrefs become its siblings and not properties asked for.
    xml.writeEndElement();
    for (const QString& href : hrefs)
        xml.writeTextElement(kDav, QStringLiteral("href"), QString::fromLatin1(encodedHref(href)));
    xml.writeEndDocument();
    return body;
}

} // namespace CalDavXml

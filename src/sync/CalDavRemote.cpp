/*
 * Lists, reads, writes and deletes the calendar objects of one CalDAV collection, sending each
 * request through m_client. The reading calls share one path: send the request, let
 * readMultiStatus() check the status and parse the body, then filter the entries by href. Hrefs
 * are compared in the canonical form that CalDavXml::parse() gives them, so m_collection and the
 * hrefs asked for must be canonical too. A failure comes back as false or Result::Failed with its
 * text kept in m_client for error(); currentToken() answers with an empty token instead. ETags
 * handed out by the reading calls can go back in as ifMatch for put() and remove().
 */
#include "sync/CalDavClient.h"

#include "sync/CalDavXml.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

using CalDavXml::kCalDav;
using CalDavXml::kDav;

namespace {

// Keys look like "{DAV:}getetag", the form in which the parser stores properties, so a lookup
// works whatever namespace prefix the server chose.
const QString kEtag = CalDavXml::key(kDav, QStringLiteral("getetag"));
const QString kType = CalDavXml::key(kDav, QStringLiteral("resourcetype"));
const QString kContentType = CalDavXml::key(kDav, QStringLiteral("getcontenttype"));
const QString kData = CalDavXml::key(kCalDav, QStringLiteral("calendar-data"));

QString withoutSlash(QString href)
{
    // The size test keeps the root: "/cal//" becomes "/cal", but "/" stays "/".
    while (href.size() > 1 && href.endsWith(QLatin1Char('/')))
        href.chop(1);
    return href;
}

// An ETag fit to be sent back in a header; empty when none or unfit.
QByteArray etagOf(const CalDavXml::Entry& entry)
{
    const QByteArray etag = entry.props.value(kEtag).text.trimmed().toUtf8();
    for (const char c : etag) {
        // Without the cast, a signed char would make every UTF-8 byte above 0x7f negative and so
        // count it as a control character. Real control characters, line breaks above all, would
        // break up the header the ETag is sent in.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    }
    return etag;
}

// A calendar object of the collection, not the collection itself, a
// collection inside it or some other file.
bool isObject(const CalDavXml::Entry& entry, const QString& href, const QString& collection)
{
    // The collection ends in a slash, so the prefix test respects path borders: with "/cal/work/",
    // the href "/cal/work2/a.ics" is not taken as a member.
    if (href.endsWith(QLatin1Char('/')) || withoutSlash(href) == withoutSlash(collection)
        || !href.startsWith(collection))
        return false;
    // This needs resourcetype in the answer. changesSince() does not ask for it, so there a nested
    // collection is recognised by its trailing slash.
    if (entry.props.value(kType).children.contains(CalDavXml::key(kDav, QStringLiteral("collection"))))
        return false;
    const QString contentType = entry.props.value(kContentType).text.trimmed();
    // Either sign is enough: the name covers servers that send no content type, the type covers
    // objects named without ".ics".
    return href.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive)
        || contentType.startsWith(QLatin1String("text/calendar"), Qt::CaseInsensitive);
}

// iCalendar lines end in CRLF; XML reading turns them into LF.
QByteArray withCrLf(const QString& text)
{
    // The order matters. CRLF is folded to LF first, or its CR would become a second line break in
    // the next step: "a\r\nb\rc" goes to "a\nb\nc" and then to "a\r\nb\r\nc".
    QByteArray data = text.toUtf8();
    data.replace("\r\n", "\n");
    data.replace('\r', '\n');
    data.replace("\n", "\r\n");
    return data;
}

} // namespace

// Exactly one slash ends m_collection however the account spells it: hrefs are built by appending
// a name to it, and isObject() relies on it as a prefix.
CalDavRemote::CalDavRemote(const SyncAccount& account, const QString& password)
    : m_client(account, password),
      m_collection(withoutSlash(CalDavClient::canonicalHref(account.calendarHref)) + QLatin1Char('/'))
{ }

QString CalDavRemote::error() const
{
    return m_client.error();
}

// failure names what was asked for, with %1 left for the status.
bool CalDavRemote::readMultiStatus(const CalDavClient::Response& response, const QString& failure,
                                   CalDavXml::MultiStatus* answer)
{
    // Success means 207 alone; even a 200 is refused, as its body would not be a multistatus.
    if (response.status != 207) {
        m_client.setError(failure.arg(CalDavClient::statusMessage(response.status)));
        return false;
    }
    QString error;
    if (!CalDavXml::parse(response.body, response.url, answer, &error)) {
        m_client.setError(error);
        return false;
    }
    return true;
}

// Fills etags with href and ETag of each object directly in the collection. One object without a
// usable ETag fails the whole listing; on false the hash may hold the entries read before the
// failure.
bool CalDavRemote::listAll(QHash<QString, QByteArray>* etags)
{
    etags->clear();
    CalDavClient::Response response;
    const QByteArray body = CalDavXml::propfind({{kDav, QStringLiteral("getetag")},
                                                 {kDav, QStringLiteral("resourcetype")},
                                                 {kDav, QStringLiteral("getcontenttype")}});
    // Depth 1 covers the collection and its direct members. The collection's own entry comes back
    // as well and is dropped by isObject().
    if (!m_client.request("PROPFIND", m_collection, {{"Depth", "1"}}, body, &response))
        return false;
    CalDavXml::MultiStatus answer;
    if (!readMultiStatus(response, QStringLiteral("Listing the calendar %1 failed: %2").arg(m_collection), &answer))
        return false;
    for (const CalDavXml::Entry& entry : std::as_const(answer.entries)) {
        for (const QString& href : entry.hrefs) {
            if (!isObject(entry, href, m_collection))
                continue;
            const QByteArray etag = etagOf(entry);
            if (etag.isEmpty()) {
                m_client.setError(QStringLiteral("The server listed %1 without an ETag, so changes to it could not "
                                                 "be told apart; it cannot be synchronised.")
                                      .arg(href));
                return false;
            }
            etags->insert(href, etag);
        }
    }
    return true;
}

// Asks the collection itself (Depth 0) for its sync token. Empty means that no token could be had,
// whether the request failed, the answer was unreadable or the server has no such property; the
// parser's message is dropped here.
QByteArray CalDavRemote::currentToken()
{
    CalDavClient::Response response;
    const QByteArray body = CalDavXml::propfind({{kDav, QStringLiteral("sync-token")}});
    if (!m_client.request("PROPFIND", m_collection, {{"Depth", "0"}}, body, &response))
        return {};
    CalDavXml::MultiStatus answer;
    QString error;
    if (response.status != 207 || !CalDavXml::parse(response.body, response.url, &answer, &error))
        return {};
    for (const CalDavXml::Entry& entry : std::as_const(answer.entries)) {
        const QString token = entry.props.value(CalDavXml::key(kDav, QStringLiteral("sync-token"))).text.trimmed();
        if (!token.isEmpty())
            return token.toUtf8();
    }
    return {};
}

// Collects what changed since token over as many rounds as the server needs. An href ends up in
// changed or in removed, not in both, because a later report overrules an earlier one. On false
// the outputs may be partly filled.
bool CalDavRemote::changesSince(const QByteArray& token, QHash<QString, QByteArray>* changed, QStringList* removed,
                                QByteArray* newToken)
{
    changed->clear();
    removed->clear();
    newToken->clear();
    QByteArray from = token; // empty: every object (RFC 6578's initial sync)
    // A server may cut a long answer short (507 on the collection) and go on from its token.
    for (int round = 0; round < 1000; ++round) {
        CalDavClient::Response response;
        if (!m_client.request("REPORT", m_collection, {{"Depth", "0"}}, CalDavXml::syncCollection(from), &response))
            return false;
        CalDavXml::MultiStatus answer;
        if (!readMultiStatus(response, QStringLiteral("The server did not report the changes since the last sync: %1"),
                             &answer))
            return false;
        if (answer.syncToken.isEmpty()) {
            m_client.setError(QStringLiteral("The server's list of changes carries no sync token."));
            return false;
        }
        bool truncated = false;
        for (const CalDavXml::Entry& entry : std::as_const(answer.entries)) {
            for (const QString& href : entry.hrefs) {
                // The collection's own entry is no object; it matters only for the 507 that marks
                // a shortened answer.
                if (withoutSlash(href) == withoutSlash(m_collection)) {
                    truncated = truncated || entry.status == 507;
                    continue;
                }
                if (entry.status == 404) {
                    // isObject() is no help here, as a removed object comes without properties and
                    // may lack the ".ics" ending; the path alone decides.
                    if (!href.endsWith(QLatin1Char('/')) && href.startsWith(m_collection)) {
                        changed->remove(href);
                        if (!removed->contains(href))
                            removed->append(href);
                    }
                    continue;
                }
                if (!isObject(entry, href, m_collection))
                    continue;
                const QByteArray etag = etagOf(entry);
                if (etag.isEmpty()) {
                    m_client.setError(QStringLiteral("The server reported a change to %1 without an ETag.").arg(href));
                    return false;
                }
                // An object removed in one round and created again in a later one counts as
                // changed.
                removed->removeAll(href);
                changed->insert(href, etag);
            }
        }
        *newToken = answer.syncToken.toUtf8();
        // A server that repeats the token it was given makes no progress, so asking again would
        // only loop.
        if (!truncated || *newToken == from)
            return true;
        from = *newToken;
    }
    // When the rounds run out, the changes so far are kept and *newToken belongs to the last round
    // read, so a later call can go on from it.
    return true;
}

// Reads the objects in batches of kMultigetBatch. The keys of items are canonical hrefs, which may
// be spelled differently from those passed in. An object the server sends no data for is simply
// absent, and the call still succeeds.
bool CalDavRemote::fetch(const QStringList& hrefs, QHash<QString, Item>* items)
{
    items->clear();
    QStringList wanted;
    for (const QString& href : hrefs)
        wanted << CalDavClient::canonicalHref(href);
    for (qsizetype at = 0; at < wanted.size(); at += kMultigetBatch) {
        if (!fetchBatch(wanted.mid(at, kMultigetBatch), items))
            return false;
    }
    return true;
}

bool CalDavRemote::fetchBatch(const QStringList& batch, QHash<QString, Item>* items)
{
    CalDavClient::Response response;
    if (!m_client.request("REPORT", m_collection, {{"Depth", "1"}}, CalDavXml::multiget(batch), &response)) {
        // Large objects: fewer of them at a time, down to one.
        if (!m_client.answerTooLarge() || batch.size() < 2)
            return false;
        // Ten hrefs become 5 and 5, five become 2 and 3, and so on; both halves add to the same
        // items. A single object that is still too large ends the splitting with a failure.
        const qsizetype half = batch.size() / 2;
        return fetchBatch(batch.first(half), items) && fetchBatch(batch.sliced(half), items);
    }
    CalDavXml::MultiStatus answer;
    if (!readMultiStatus(response, QStringLiteral("Reading events from the calendar %1 failed: %2").arg(m_collection),
                         &answer))
        return false;
    // The server may answer with hrefs nobody asked for; the set keeps them out of items.
    const QSet<QString> asked(batch.cbegin(), batch.cend());
    for (const CalDavXml::Entry& entry : std::as_const(answer.entries)) {
        const auto data = entry.props.constFind(kData);
        if (data == entry.props.constEnd())
            continue; // gone meanwhile
        for (const QString& href : entry.hrefs) {
            if (!asked.contains(href))
                continue;
            Item item{etagOf(entry), withCrLf(data->text)};
            if (item.etag.isEmpty()) {
                m_client.setError(QStringLiteral("The server sent %1 without an ETag.").arg(href));
                return false;
            }
            items->insert(href, item);
        }
    }
    return true;
}

// Conflict (the If-Match or If-None-Match condition did not hold) and Gone are outcomes for the
// caller to handle, so they set no error text; other statuses outside 2xx do.
SyncRemote::Result CalDavRemote::writeResult(const char* what, const CalDavClient::Response& response)
{
    if (response.status >= 200 && response.status < 300)
        return Result::Ok;
    if (response.status == 412)
        return Result::Conflict;
    if (response.status == 404)
        return Result::Gone;
    m_client.setError(
        QStringLiteral("%1 failed: %2").arg(QLatin1String(what), CalDavClient::statusMessage(response.status)));
    return Result::Failed;
}

// Creates or replaces one object. newEtag stays empty unless the write succeeded and the server
// sent an ETag, so an empty one after Ok means the new ETag is still unknown.
SyncRemote::Result CalDavRemote::put(const QString& href, const QByteArray& data, const QByteArray& ifMatch,
                                     QByteArray* newEtag)
{
    newEtag->clear();
    CalDavClient::Headers headers = {{"Content-Type", "text/calendar; charset=utf-8"}};
    // No ETag means a new object: "*" makes the server refuse if something already exists at href.
    // Otherwise the write goes through only while the object still has the ETag last seen.
    if (ifMatch.isEmpty())
        headers.emplaceBack("If-None-Match", "*");
    else
        headers.emplaceBack("If-Match", ifMatch);
    CalDavClient::Response response;
    if (!m_client.request("PUT", href, headers, data, &response))
        return Result::Failed;
    const Result result = writeResult("Saving an event on the server", response);
    if (result == Result::Ok)
        *newEtag = response.etag.trimmed();
    return result;
}

SyncRemote::Result CalDavRemote::remove(const QString& href, const QByteArray& ifMatch)
{
    CalDavClient::Headers headers;
    // With an empty ifMatch the delete is unconditional.
    if (!ifMatch.isEmpty())
        headers.emplaceBack("If-Match", ifMatch);
    CalDavClient::Response response;
    if (!m_client.request("DELETE", href, headers, {}, &response))
        return Result::Failed;
    return writeResult("Deleting an event on the server", response);
}

QString CalDavRemote::hrefForUid(const QString& uid) const
{
    // The UID itself names the object when it is short and plain; one with
    // slashes, percent signs or control characters would be read as another
    // path by some servers, so a digest of it stands in.
    static const QRegularExpression risky(QStringLiteral("[/\\\\%\\x00-\\x1f\\x7f]"));
    // The digest depends only on the UID, so the same UID leads to the same href each time. A
    // plain UID such as "abc" gives "abc.ics" below the collection.
    if (uid.isEmpty() || uid.size() > 200 || uid.startsWith(QLatin1Char('.')) || uid.contains(risky))
        return m_collection
            + QString::fromLatin1(QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha1).toHex())
            + QLatin1String(".ics");
    // Other characters are percent-encoded on the wire (CalDavClient::encodedHref).
    return m_collection + uid + QLatin1String(".ics");
}

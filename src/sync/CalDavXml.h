#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Reading WebDAV multistatus answers (RFC 4918, 4791, 6578) and writing the
// request bodies the CalDAV client sends.
namespace CalDavXml {

inline const QString kDav = QStringLiteral("DAV:");
inline const QString kCalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
inline const QString kApple = QStringLiteral("http://apple.com/ns/ical/");

// hrefs in their canonical form, see CalDavClient.
QString canonicalHref(const QString& hrefOrUrl);
QByteArray encodedHref(const QString& href);

// "{namespace}name", the key of a property.
QString key(const QString& ns, const QString& name);

// One property's value, in the shapes the client uses.
struct Prop
{
    QString text; // character data directly inside the property
    QStringList hrefs; // DAV:href elements inside it, canonical
    QStringList children; // keys of its child elements (resourcetype)
    QStringList comps; // name attributes of CalDAV comp children
};

struct Entry
{
    QStringList hrefs; // canonical
    int status = 0; // the response's own status, 0 when none
    QHash<QString, Prop> props; // from the propstats with a 2xx status
};

struct MultiStatus
{
    QList<Entry> entries;
    QString syncToken;
};

// False with a message when the body is no readable multistatus. hrefs
// are resolved against the request's URL and made canonical.
bool parse(const QByteArray& body, const QUrl& requestUrl, MultiStatus* out, QString* error);

// A PROPFIND asking for those properties: pairs of namespace and name.
QByteArray propfind(const QList<QPair<QString, QString>>& props);
QByteArray syncCollection(const QByteArray& token);
QByteArray multiget(const QStringList& hrefs);

} // namespace CalDavXml

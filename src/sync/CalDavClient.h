#pragma once

#include "sync/SyncAccount.h"
#include "sync/SyncRemote.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>

namespace CalDavXml {
struct MultiStatus;
}

class QNetworkAccessManager;

// A calendar collection found on a server.
struct CalDavCalendar
{
    QString href; // canonical href (see CalDavClient::canonicalHref)
    QString displayName; // the collection's name when it has none
    QString color; // "#rrggbb" or empty
};

// A blocking WebDAV/CalDAV client for one account. Each request runs in a
// local event loop, so it may be used in any thread that has no other use
// for its loop (a worker, a command-line process), never on the interface
// thread. Safety rules hold for every request: HTTPS with the system's
// certificates, or plain HTTP only to loopback unless the account allows it;
// redirects only to the same host and never from HTTPS to HTTP; responses
// bounded in size and time. The password goes into no message and no log.
//
// hrefs: every href this class returns or takes is a path on the server,
// percent-decoded (UTF-8) except "%25" and "%2F", which stay encoded so the
// form maps back to the very same path. Absolute URLs in server answers are
// reduced to their path.
class CalDavClient
{
public:
    static constexpr qint64 kDefaultMaxResponseBytes = 64 * 1024 * 1024;
    static constexpr int kDefaultTimeoutMs = 60 * 1000;

    CalDavClient(const SyncAccount& account, const QString& password);
    ~CalDavClient();
    CalDavClient(const CalDavClient&) = delete;
    CalDavClient& operator=(const CalDavClient&) = delete;

    // Bounds of a single response; the request is aborted past them.
    void setMaxResponseBytes(qint64 bytes);
    // Without progress for that long, the request is given up.
    void setTimeout(int milliseconds);

    // The calendars holding events that the account's user sees, found from
    // the account's server URL (RFC 6764 well-known URL, RFC 4791 principal
    // and calendar home). False with error() when none could be found.
    bool discover(QList<CalDavCalendar>* calendars);

    struct Response
    {
        int status = 0;
        QByteArray body;
        QByteArray etag; // ETag header, as sent
        QByteArray location; // Location header
        QUrl url; // where the answer came from, after redirects
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // One request to an href on the account's server. False only when no
    // HTTP answer came (refused, network, certificate, bounds); any status
    // is returned in response, error() describes the failure otherwise.
    bool request(const QByteArray& verb, const QString& href, const Headers& headers, const QByteArray& body,
                 Response* response);

    // The last failure, in words for the user.
    QString error() const;
    void setError(const QString& message);
    // SHA-256 (hex, lower case) of the certificate the last request refused,
    // empty when none: the page offers to trust exactly that one.
    QString refusedCertificate() const;
    // The last request was given up because its answer passed the size bound.
    bool answerTooLarge() const;

    static QString canonicalHref(const QString& hrefOrUrl);
    // The href as it goes on the wire (percent-encoded path).
    static QByteArray encodedHref(const QString& href);
    // A message for an HTTP status that is not what the request needed.
    static QString statusMessage(int status);

private:
    bool exchange(const QByteArray& verb, const QUrl& url, const Headers& headers, const QByteArray& body,
                  Response* response);

    struct Private;
    std::unique_ptr<Private> d;
};

// One calendar collection (the account's calendarHref) as a sync round sees it.
class CalDavRemote : public SyncRemote
{
public:
    // Fewer, larger reports: Radicale takes half the time per object for
    // 500 as for 200. A batch whose answer passes the size bound is fetched
    // again in halves.
    static constexpr int kMultigetBatch = 500;

    CalDavRemote(const SyncAccount& account, const QString& password);

    bool listAll(QHash<QString, QByteArray>* etags) override;
    QByteArray currentToken() override;
    bool changesSince(const QByteArray& token, QHash<QString, QByteArray>* changed, QStringList* removed,
                      QByteArray* newToken) override;
    bool fetch(const QStringList& hrefs, QHash<QString, Item>* items) override;
    Result put(const QString& href, const QByteArray& data, const QByteArray& ifMatch, QByteArray* newEtag) override;
    Result remove(const QString& href, const QByteArray& ifMatch) override;
    QString hrefForUid(const QString& uid) const override;
    QString error() const override;

    CalDavClient& client() { return m_client; }

private:
    Result writeResult(const char* what, const CalDavClient::Response& response);
    bool fetchBatch(const QStringList& batch, QHash<QString, Item>* items);
    bool readMultiStatus(const CalDavClient::Response& response, const QString& failure, CalDavXml::MultiStatus* answer);

    CalDavClient m_client;
    QString m_collection; // canonical, ends with '/'
};

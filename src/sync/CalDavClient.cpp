/*
 * Sends WebDAV requests for one account and waits for each answer, and finds the account's event
 * calendars with a chain of such requests. A request passes through request(), which checks the
 * address and follows redirects, and then once per hop through exchange(), which runs the network
 * reply in a local event loop under size and time bounds. Both leave their outcome in the shared
 * Private state, which the next request clears, so error(), refusedCertificate() and
 * answerTooLarge() must be read before another request is made. discover() builds on request() and
 * turns the parsed multi-status answers into a list of calendars.
 */
#include "sync/CalDavClient.h"

#include "sync/CalDavXml.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

using CalDavXml::kApple;
using CalDavXml::kCalDav;
using CalDavXml::kDav;

struct CalDavClient::Private
{
    SyncAccount account;
    QByteArray authorization;
    QUrl base; // the server URL without user info, query or fragment
    QNetworkAccessManager network;
    qint64 maxBytes = kDefaultMaxResponseBytes;
    int timeoutMs = kDefaultTimeoutMs;
    QString error;
    QString refusedCertificate;
    bool tooLarge = false;
};

namespace {

bool isLoopback(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

// Why a request to url must not be sent; empty when it may.
QString refusal(const QUrl& url, bool allowUnencrypted)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("\"%1\" is no server address (it must start with https://).")
            .arg(url.toDisplayString(QUrl::RemoveUserInfo));
    if (scheme == QLatin1String("http") && !allowUnencrypted && !isLoopback(url.host()))
        return QStringLiteral("The server address %1 uses plain http, which would send the password unencrypted. "
                              "Use https, or allow unencrypted connections for this account.")
            .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath));
    // Checked before anything is sent, so the user reads the actual cause rather than a general
    // connection error.
    if (scheme == QLatin1String("https") && !QSslSocket::supportsSsl())
        return QStringLiteral("This system offers no TLS library, so https cannot be used.");
    return {};
}

// Apple's "#RRGGBB" or "#RRGGBBAA" as "#rrggbb"; empty when neither.
QString normalColor(const QString& text)
{
    // The last two digits are an optional alpha value outside the first group, so "#FF8800CC"
    // becomes "#ff8800".
    static const QRegularExpression form(QStringLiteral("^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    return match.hasMatch() ? QLatin1Char('#') + match.captured(1).toLower() : QString();
}

// Strips trailing slashes but keeps a lone "/", so the root does not turn into an empty path.
QString withoutSlash(QString href)
{
    while (href.size() > 1 && href.endsWith(QLatin1Char('/')))
        href.chop(1);
    return href;
}

// Gives "work" for "/cal/work/"; without removing the slash first, the last section would be
// empty.
QString lastSegment(const QString& href)
{
    return withoutSlash(href).section(QLatin1Char('/'), -1);
}

} // namespace

CalDavClient::CalDavClient(const SyncAccount& account, const QString& password) : d(std::make_unique<Private>())
{
    d->account = account;
    // The credentials are joined as "user:password" in UTF-8 and encoded once here. exchange()
    // sends them with each request up front instead of waiting for a 401 challenge.
    d->authorization = "Basic " + (account.user + QLatin1Char(':') + password).toUtf8().toBase64();
    // User info is dropped because this URL is the base of every request and also appears in error
    // messages.
    d->base = account.server.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    d->network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

CalDavClient::~CalDavClient() = default;

void CalDavClient::setMaxResponseBytes(qint64 bytes)
{
    d->maxBytes = bytes;
}

void CalDavClient::setTimeout(int milliseconds)
{
    d->timeoutMs = milliseconds;
}

QString CalDavClient::error() const
{
    return d->error;
}

void CalDavClient::setError(const QString& message)
{
    d->error = message;
}

QString CalDavClient::refusedCertificate() const
{
    return d->refusedCertificate;
}

bool CalDavClient::answerTooLarge() const
{
    return d->tooLarge;
}

QString CalDavClient::canonicalHref(const QString& hrefOrUrl)
{
    return CalDavXml::canonicalHref(hrefOrUrl);
}

QByteArray CalDavClient::encodedHref(const QString& href)
{
    return CalDavXml::encodedHref(href);
}

// 401, 403 and 404 have their own texts; 503, for example, falls under the server errors, and 405
// under the unexpected ones.
QString CalDavClient::statusMessage(int status)
{
    switch (status) {
    case 401: return QStringLiteral("User name or password not accepted by the server.");
    case 403: return QStringLiteral("The server refused access (HTTP 403).");
    case 404: return QStringLiteral("Not found on the server (HTTP 404).");
    default:
        if (status >= 500)
            return QStringLiteral("The server failed with an internal error (HTTP %1).").arg(status);
        return QStringLiteral("The server answered with the unexpected HTTP status %1.").arg(status);
    }
}

bool CalDavClient::request(const QByteArray& verb, const QString& href, const Headers& headers, const QByteArray& body,
                           Response* response)
{
    // These describe the latest request only. Without the reset, a certificate refused earlier
    // would still be reported after a later request that failed for another reason or succeeded.
    d->error.clear();
    d->refusedCertificate.clear();
    d->tooLarge = false;
    QUrl url = d->base;
    // The href replaces the whole path of the base URL and is not appended to it. It is already
    // percent-encoded at this point, and tolerant mode takes it as such.
    url.setPath(QString::fromLatin1(encodedHref(canonicalHref(href))), QUrl::TolerantMode);
    // Redirects are followed here, not by Qt, which would turn a PROPFIND
    // or REPORT into a GET: same host only, never from https down to http.
    for (int redirects = 0;; ++redirects) {
        // Repeated for each hop, so a redirect target has to pass the same scheme and encryption
        // rules as the first address.
        if (const QString why = refusal(url, d->account.allowUnencrypted); !why.isEmpty()) {
            d->error = why;
            return false;
        }
        if (!exchange(verb, url, headers, body, response))
            return false;
        const QByteArray location = response->location;
        // A 3xx answer without a Location header is handed to the caller like any other status.
        if (location.isEmpty() || response->status < 300 || response->status > 308)
            return true;
        const QUrl to = url.resolved(QUrl::fromEncoded(location));
        const bool down = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        // The next hop would carry the Authorization header again, so the target must be the
        // account's own host, and a step from https to anything else is refused.
        if (down || to.host().compare(d->base.host(), Qt::CaseInsensitive) != 0) {
            d->error = QStringLiteral("The server sent %1 on to %2, another host or an unencrypted address; "
                                      "that was not followed.")
                           .arg(url.toDisplayString(QUrl::RemoveUserInfo), to.toDisplayString(QUrl::RemoveUserInfo));
            return false;
        }
        // Five redirects are followed, which makes six requests at most: the counter is 0 for the
        // first request and 5 for the sixth, whose answer may not redirect again.
        if (redirects == 5) {
            d->error = QStringLiteral("The server sent %1 on too many times.").arg(d->base.toDisplayString());
            return false;
        }
        url = to;
    }
}

bool CalDavClient::exchange(const QByteArray& verb, const QUrl& url, const Headers& headers, const QByteArray& body,
                            Response* response)
{
    *response = {};
    response->url = url;
    const QString where = url.toDisplayString(QUrl::RemoveUserInfo);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", d->authorization);
    request.setRawHeader("User-Agent", "Chronvale");
    // Set after the client's own headers, so a caller's header of the same name replaces them.
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Bodies are taken to be XML unless the caller says otherwise, as an upload of calendar data
    // would have to.
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");

    // Declared before the loop and the timers and so destroyed after them. The connections end
    // with those context objects, so the reply's destruction cannot call lambdas whose locals are
    // gone.
    std::unique_ptr<QNetworkReply> reply(d->network.sendCustomRequest(request, verb, body));
    QNetworkReply* const r = reply.get();
    QEventLoop loop;
    QTimer idle; // no progress for that long: given up
    idle.setSingleShot(true);
    QTimer overall; // a server trickling forever is given up too
    overall.setSingleShot(true);
    QString stop;

    // The first reason wins. It is stored before abort(), which can emit signals at once and so
    // re-enter these handlers; the finished signal it causes then ends the loop.
    auto fail = [&](const QString& why) {
        if (stop.isEmpty())
            stop = why;
        r->abort();
    };
    auto tooLarge = [&] {
        // Set only when size is the first reason to stop, so a request already given up for time
        // or for its certificate does not count as too large. Once set, it stays set for this
        // request.
        d->tooLarge = d->tooLarge || stop.isEmpty();
        fail(QStringLiteral("The server's answer from %1 is larger than %2 MiB; it was not read.")
                 .arg(where)
                 .arg(double(d->maxBytes) / (1024 * 1024), 0, 'g', 3));
    };
    auto take = [&] {
        const QByteArray chunk = r->readAll();
        // Tested before appending, so the body never grows past the bound; an answer of exactly
        // maxBytes is still accepted.
        if (response->body.size() + chunk.size() > d->maxBytes) {
            tooLarge();
            return;
        }
        response->body += chunk;
    };
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(r, &QNetworkReply::readyRead, &loop, take);
    // A declared length over the bound ends the request before its body is read. Without a
    // Content-Length the value is 0 and passes, and the check in take() has to catch an oversized
    // answer.
    QObject::connect(r, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > d->maxBytes)
            tooLarge();
    });
    // start() without an argument restarts the timer with its last interval, so any progress in
    // either direction grants the full idle time again.
    QObject::connect(r, &QNetworkReply::downloadProgress, &idle, [&] { idle.start(); });
    QObject::connect(r, &QNetworkReply::uploadProgress, &idle, [&] { idle.start(); });
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("The server at %1 did not answer within %2 seconds.")
                 .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath))
                 .arg(d->timeoutMs / 1000.0));
    });
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        fail(QStringLiteral("The server at %1 took too long to send its answer.")
                 .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemovePath)));
    });
    QObject::connect(r, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        // The peer certificate may not be set in the configuration when the handshake fails; the
        // first error usually carries it then.
        QSslCertificate peer = r->sslConfiguration().peerCertificate();
        if (peer.isNull() && !errors.isEmpty())
            peer = errors.first().certificate();
        const QString fingerprint = QString::fromLatin1(peer.digest(QCryptographicHash::Sha256).toHex());
        // The stored fingerprint may be written with colons, capitals or outer spaces: "AB:CD"
        // compares as "abcd". An account without one never gets past this point on a certificate
        // error.
        if (!peer.isNull() && !d->account.trustedCertificate.isEmpty()
            && fingerprint == d->account.trustedCertificate.toLower().remove(QLatin1Char(':')).trimmed()) {
            // This must happen while the signal is being handled, since the handshake goes on or
            // fails as soon as the handler returns.
            r->ignoreSslErrors(errors);
            return;
        }
        // Kept apart from the message so that the caller can offer this very certificate for
        // trust.
        d->refusedCertificate = fingerprint;
        QStringList reasons;
        for (const QSslError& e : errors)
            reasons << e.errorString();
        fail(QStringLiteral("The certificate of %1 could not be verified (%2). Its SHA-256 fingerprint is %3.")
                 .arg(url.host(), reasons.join(QLatin1String("; ")),
                      fingerprint.isEmpty() ? QStringLiteral("unknown") : fingerprint));
    });

    idle.start(d->timeoutMs);
    // Ten times the idle limit: the default 60 seconds allow ten minutes in all. The max keeps the
    // limit above zero when the timeout is 0 or negative.
    overall.start(std::max(d->timeoutMs, 1) * 10);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // run until a timer fired.
    if (!r->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Data that arrived with the end of the reply may still be unread. Reading it can itself pass
    // the bound and set stop, which is why stop is tested again afterwards.
    if (stop.isEmpty())
        take();
    if (!stop.isEmpty()) {
        d->error = stop;
        return false;
    }
    response->status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status means that no HTTP answer came, for example because the host was not found. A 404
    // also sets an error on the reply, but it has a status and goes to the caller as an answer.
    if (response->status == 0) {
        d->error = QStringLiteral("Could not reach %1: %2").arg(where, r->errorString());
        return false;
    }
    response->etag = r->rawHeader("ETag");
    response->location = r->rawHeader("Location");
    return true;
}

bool CalDavClient::discover(QList<CalDavCalendar>* calendars)
{
    calendars->clear();
    // Returns false when the search has to end: no answer, wrong credentials or unreadable XML.
    // Any other status but 207 returns true with answer left untouched, so callers must look at
    // status before relying on it.
    auto propfind = [&](const QString& href, const QByteArray& depth, const QList<QPair<QString, QString>>& props,
                        CalDavXml::MultiStatus* answer, int* status) {
        Response response;
        if (!request("PROPFIND", href, {{"Depth", depth}}, CalDavXml::propfind(props), &response))
            return false;
        *status = response.status;
        // Trying further addresses would not help against a wrong password, so this ends the whole
        // search with a clear message.
        if (response.status == 401) {
            d->error = statusMessage(401);
            return false;
        }
        if (response.status != 207)
            return true;
        return CalDavXml::parse(response.body, response.url, answer, &d->error);
    };
    // Takes the property from the first entry that has it; an empty Prop stands for "not given",
    // so its lists can be read without a check.
    auto prop = [](const CalDavXml::MultiStatus& answer, const QString& ns, const QString& name) {
        for (const CalDavXml::Entry& entry : answer.entries) {
            const auto it = entry.props.constFind(CalDavXml::key(ns, name));
            if (it != entry.props.constEnd())
                return *it;
        }
        return CalDavXml::Prop();
    };

    // Where the user pointed first, then the well-known address (RFC 6764), then the root.
    QStringList starts;
    const QString typed = canonicalHref(d->base.path(QUrl::FullyEncoded));
    if (!typed.isEmpty() && typed != QLatin1String("/"))
        starts << typed;
    starts << QStringLiteral("/.well-known/caldav") << QStringLiteral("/");
    const QList<QPair<QString, QString>> principalProps = {{kDav, QStringLiteral("current-user-principal")},
                                                           {kCalDav, QStringLiteral("calendar-home-set")},
                                                           {kDav, QStringLiteral("resourcetype")}};
    QStringList homes;
    for (const QString& start : starts) {
        CalDavXml::MultiStatus answer;
        int status = 0;
        if (!propfind(start, "0", principalProps, &answer, &status))
            return false;
        // Something other than a WebDAV answer, such as a 404, only rules out this address; the
        // next one is tried.
        if (status != 207)
            continue;
        homes = prop(answer, kCalDav, QStringLiteral("calendar-home-set")).hrefs;
        const QStringList principal = prop(answer, kDav, QStringLiteral("current-user-principal")).hrefs;
        // The home may be given directly. If not, the user's principal is asked for it, which
        // takes a second request.
        if (homes.isEmpty() && !principal.isEmpty()) {
            CalDavXml::MultiStatus home;
            if (!propfind(principal.first(), "0", {{kCalDav, QStringLiteral("calendar-home-set")}}, &home, &status))
                return false;
            homes = prop(home, kCalDav, QStringLiteral("calendar-home-set")).hrefs;
        }
        if (homes.isEmpty())
            homes << start; // a server without principals: calendars may be right here
        // The first address that answers with 207 decides. homes is never empty here, so it stays
        // empty only when no address gave a 207.
        break;
    }
    if (homes.isEmpty()) {
        d->error = QStringLiteral("%1 offers no CalDAV calendars.").arg(d->base.toDisplayString());
        return false;
    }

    const QList<QPair<QString, QString>> listProps = {{kDav, QStringLiteral("resourcetype")},
                                                      {kDav, QStringLiteral("displayname")},
                                                      {kApple, QStringLiteral("calendar-color")},
                                                      {kCalDav, QStringLiteral("supported-calendar-component-set")}};
    QStringList seen;
    for (const QString& home : homes) {
        CalDavXml::MultiStatus answer;
        int status = 0;
        // Depth 1 covers the home itself and its direct members, so a calendar whose own address
        // the user entered is found as well.
        if (!propfind(home, "1", listProps, &answer, &status))
            return false;
        // Unlike in the search above there is no other address to fall back on, so one home that
        // cannot be listed fails the whole call.
        if (status != 207) {
            d->error = statusMessage(status);
            return false;
        }
        for (const CalDavXml::Entry& entry : answer.entries) {
            const CalDavXml::Prop type = entry.props.value(CalDavXml::key(kDav, QStringLiteral("resourcetype")));
            const QStringList comps =
                entry.props.value(CalDavXml::key(kCalDav, QStringLiteral("supported-calendar-component-set"))).comps;
            // Keeps collections typed as calendars and skips those that name their components
            // without VEVENT, such as pure task lists. A server that names none is assumed to
            // accept events.
            if (!type.children.contains(CalDavXml::key(kCalDav, QStringLiteral("calendar")))
                || (!comps.isEmpty() && !comps.contains(QLatin1String("VEVENT"))))
                continue;
            CalDavCalendar calendar;
            calendar.href = entry.hrefs.first();
            // The slash is added before the comparison with seen, so "/cal/work" and "/cal/work/"
            // from two homes count as one calendar.
            if (!calendar.href.endsWith(QLatin1Char('/')))
                calendar.href += QLatin1Char('/');
            if (seen.contains(calendar.href))
                continue;
            seen << calendar.href;
            calendar.displayName =
                entry.props.value(CalDavXml::key(kDav, QStringLiteral("displayname"))).text.trimmed();
            if (calendar.displayName.isEmpty())
                calendar.displayName = lastSegment(calendar.href);
            calendar.color =
                normalColor(entry.props.value(CalDavXml::key(kApple, QStringLiteral("calendar-color"))).text);
            calendars->append(calendar);
        }
    }
    // The homes answered but held nothing usable, which gets its own message so that the user can
    // tell it from a server without CalDAV.
    if (calendars->isEmpty()) {
        d->error = QStringLiteral("%1 has no calendar for events for the user %2.")
                       .arg(d->base.toDisplayString(), d->account.user);
        return false;
    }
    return true;
}

// The CalDAV client against a real Radicale, and against a small hostile
// server on loopback that answers with garbage, too much, too little or never.
#include "support/RadicaleServer.h"
#include "support/TestEnvironment.h"
#include "sync/CalDavClient.h"

#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Checks discovery, conditional writes, listing, change tokens, fetching, certificate trust and
// redirects through CalDavClient and CalDavRemote, whose calls block until an answer or an error
// is there. Tests on Radicale begin with startRadicale() and go on only if m_started is set. The
// others fill a HostileServer first, then make the call and look at the error text and at what the
// server counted. That server lives in the test's own thread, so it can answer only while the
// client's call runs an event loop there.
const QString kPassword = QStringLiteral("pw:Zebra-42");

QByteArray eventObject(const QString& uid, const QString& summary)
{
    // Both values go in with one arg() call, so a percent sign inside them is left alone. With the
    // UID "a/b%2Fc", a chained second arg() would put the summary in place of the UID's own %2.
    // Nothing is escaped or folded, so callers pass text that iCalendar takes as it is.
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Chronvale test//EN\r\nBEGIN:VEVENT\r\n"
                          "UID:%1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240102T100000Z\r\nSUMMARY:%2\r\n"
                          "END:VEVENT\r\nEND:VCALENDAR\r\n")
        .arg(uid, summary)
        .toUtf8();
}

// The user is the one startRadicale() creates. Discovery needs no calendar; the CalDavRemote tests
// pass its path with the closing slash. Trust and encryption settings keep their defaults, which
// the certificate and plain HTTP tests change themselves.
SyncAccount account(const QUrl& server, const QString& calendar = {})
{
    SyncAccount a;
    a.id = QStringLiteral("1");
    a.server = server;
    a.user = QStringLiteral("alice");
    a.calendarHref = calendar;
    return a;
}

// Answers every request the same broken way and counts what came in.
class HostileServer : public QTcpServer
{
public:
    QByteArray head; // status line and headers; empty: no answer at all
    QByteArray body; // then this
    bool endless = false; // then more, for ever
    QList<QByteArray> script; // whole answers given first, one per request
    QList<QByteArray> received;
    int requests = 0;

    // Port 0 lets the system choose a free one, so url() has the right port only once listen() has
    // run.
    HostileServer() { listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(serverPort())); }

protected:
    // Takes each connection itself and answers from readyRead, with no thread of its own. The
    // socket is a child of the server and goes with it.
    void incomingConnection(qintptr handle) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may come in several pieces, so the bytes gather here until headers and
            // body are whole.
            QByteArray& seen = m_seen[socket];
            seen += socket->readAll();
            const qsizetype end = seen.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const auto match = length.match(QString::fromLatin1(seen.left(end)));
            // The length is looked for in the headers alone, so text in a body can't pass for it.
            // The 4 is the blank line's "\r\n\r\n": with headers ending at 200 and a length of 50,
            // the request is whole at 254 bytes.
            if (match.hasMatch() && seen.size() < end + 4 + match.captured(1).toLongLong())
                return;
            received << seen;
            // Emptied so that the next request on a connection kept open starts from nothing.
            seen.clear();
            ++requests;
            // Scripted answers go out untouched, so each must bring its own length and blank line.
            // Once they are used up, head and body answer.
            if (!script.isEmpty()) {
                socket->write(script.takeFirst());
                return;
            }
            // The request is already counted, and the connection stays open: only the client's own
            // timeout can end the wait.
            if (head.isEmpty())
                return;
            QByteArray answer = head;
            // A missing length is filled in, so that a broken body still arrives as a complete
            // HTTP answer. An endless answer gets none, which leaves the client to notice the size
            // while reading.
            if (!endless && !head.contains("Content-Length"))
                answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            socket->write(answer + "\r\n" + body);
            if (endless) {
                // Each write that leaves brings on the next 64 KiB, but only while less than 256
                // KiB waits. The flow never ends by itself, yet a slow reader doesn't make the
                // queue grow without limit.
                connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                    if (socket->bytesToWrite() < (1 << 18))
                        socket->write(QByteArray(1 << 16, 'x'));
                });
            }
        });
    }

private:
    // Kept per connection, so that pieces of two requests arriving side by side don't mix.
    QHash<QTcpSocket*, QByteArray> m_seen;
};

} // namespace

class TestCalDavClient : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // QtTest calls init() before each test function and each data row, so none sees the
        // settings of the one before.
        m_env.emplace();
        // Set back here, or a start that fails would pass for the success of an earlier test.
        m_started = false;
    }
    void cleanup() { m_env.reset(); }

    void discoversTheUsersEventCalendars();
    void conditionalWrites();
    void hrefsForAwkwardUids();
    void changesSinceAToken();
    void fetchesMoreThanOneBatch();
    void untrustedCertificate();
    void hostileServer_data();
    void hostileServer();
    void plainHttpElsewhereIsNeverSent();
    void followsRedirectsOnTheSameHost();

private:
    // Radicale with alice's "work" calendar; false when it could not start.
    void startRadicale(RadicaleServer& server)
    {
        server.addUser(QStringLiteral("alice"), kPassword);
        // Bob is there so that discovery can show that it leaves out another user's calendars.
        server.addUser(QStringLiteral("bob"), QStringLiteral("bobs"));
        RADICALE_START_OR_SKIP(server);
        QVERIFY(server.createCalendar(QStringLiteral("alice"), QStringLiteral("work"), QStringLiteral("Work Things"),
                                      QStringLiteral("#12AB34FF")));
        // Reached only if everything above held. A failed QVERIFY returns from this helper alone
        // and not from the test that called it, hence the flag that callers look at.
        m_started = true;
    }

    std::optional<TestEnvironment> m_env;
    bool m_started = false;
};

void TestCalDavClient::discoversTheUsersEventCalendars()
{
    RadicaleServer server;
    startRadicale(server);
    if (!m_started)
        return;
    // A calendar of alice's own that takes tasks only: it must be missing from the result although
    // she may read it.
    QVERIFY(server.createCalendar(QStringLiteral("alice"), QStringLiteral("todo"), QStringLiteral("Tasks only"), {},
                                  {QStringLiteral("VTODO")}));
    QVERIFY(server.createCalendar(QStringLiteral("bob"), QStringLiteral("bobcal"), QStringLiteral("Bob's")));

    CalDavClient client(account(server.url()), kPassword);
    QList<CalDavCalendar> calendars;
    QVERIFY2(client.discover(&calendars), qPrintable(client.error()));
    QCOMPARE(calendars.size(), 1);
    QCOMPARE(calendars.first().href, QStringLiteral("/alice/work/"));
    QCOMPARE(calendars.first().displayName, QStringLiteral("Work Things"));
    // The server was given "#12AB34FF"; the client hands on lower case without the last two
    // digits, the alpha part.
    QCOMPARE(calendars.first().color, QStringLiteral("#12ab34"));

    CalDavClient wrong(account(server.url()), QStringLiteral("not-it"));
    QVERIFY(!wrong.discover(&calendars));
    QVERIFY2(wrong.error().contains(QLatin1String("password not accepted")), qPrintable(wrong.error()));
    // The message may end up in front of the user or in a log, so it must not repeat the password
    // that was tried.
    QVERIFY(!wrong.error().contains(QLatin1String("not-it")));
}

void TestCalDavClient::conditionalWrites()
{
    RadicaleServer server;
    startRadicale(server);
    if (!m_started)
        return;
    CalDavRemote remote(account(server.url(), QStringLiteral("/alice/work/")), kPassword);
    const QString href = remote.hrefForUid(QStringLiteral("a1@example"));
    QCOMPARE(href, QStringLiteral("/alice/work/a1@example.ics"));

    QByteArray first, second, unused;
    // An empty ETag as the condition means "only if nothing is there yet"; the new object's ETag
    // comes back in the last argument.
    QCOMPARE(remote.put(href, eventObject(QStringLiteral("a1@example"), QStringLiteral("One")), {}, &first),
             SyncRemote::Result::Ok);
    QVERIFY(!first.isEmpty());
    QVERIFY(server.objects(QStringLiteral("alice"), QStringLiteral("work"))
                .value(QStringLiteral("a1@example.ics"))
                .contains("SUMMARY:One\r\n"));
    // The same call again must now fail, since the object exists.
    QCOMPARE(remote.put(href, eventObject(QStringLiteral("a1@example"), QStringLiteral("Again")), {}, &unused),
             SyncRemote::Result::Conflict);
    QCOMPARE(remote.put(href, eventObject(QStringLiteral("a1@example"), QStringLiteral("Two")), first, &second),
             SyncRemote::Result::Ok);
    QVERIFY(second != first);
    // By now the server holds the ETag in second, so a write that names first comes from an
    // outdated copy and must not win.
    QCOMPARE(remote.put(href, eventObject(QStringLiteral("a1@example"), QStringLiteral("Stale")), first, &unused),
             SyncRemote::Result::Conflict);

    QHash<QString, QByteArray> etags;
    QVERIFY2(remote.listAll(&etags), qPrintable(remote.error()));
    // The listing still has the ETag of "Two", which shows that neither refused write changed the
    // object.
    QCOMPARE(etags, (QHash<QString, QByteArray>{{href, second}}));

    QCOMPARE(remote.remove(href, first), SyncRemote::Result::Conflict);
    QCOMPARE(remote.remove(href, second), SyncRemote::Result::Ok);
    // Removing what is already gone is told apart from a conflict, so a caller can take it as
    // done.
    QCOMPARE(remote.remove(href, second), SyncRemote::Result::Gone);
    QVERIFY(remote.listAll(&etags));
    // The map still held one entry from the listing before, so listAll() has to replace what it is
    // given and not add to it.
    QVERIFY(etags.isEmpty());
}

void TestCalDavClient::hrefsForAwkwardUids()
{
    RadicaleServer server;
    startRadicale(server);
    if (!m_started)
        return;
    CalDavRemote remote(account(server.url(), QStringLiteral("/alice/work/")), kPassword);
    // Spaces and letters beyond ASCII name the object as they are; a slash
    // would make another path, so such a UID is replaced by a digest.
    const QStringList uids = {QStringLiteral("plain 1 ü+x@host"), QStringLiteral("a/b%2Fc")};
    QSet<QString> hrefs;
    for (const QString& uid : uids) {
        const QString href = remote.hrefForUid(uid);
        QByteArray etag;
        // Two UIDs that led to the same name would show here: the second write with an empty
        // condition would be a conflict.
        QCOMPARE(remote.put(href, eventObject(uid, uid), {}, &etag), SyncRemote::Result::Ok);
        hrefs << href;
    }
    QVERIFY(hrefs.contains(QStringLiteral("/alice/work/plain 1 ü+x@host.ics")));
    // The calendar's path "/alice/work/" has three slashes already, so the name made for "a/b%2Fc"
    // adds none.
    QCOMPARE(remote.hrefForUid(uids.at(1)).count(QLatin1Char('/')), 3);

    QHash<QString, QByteArray> etags;
    QVERIFY(remote.listAll(&etags));
    // The names the server lists must equal the ones used for writing, letter for letter, or a
    // sync could not match its objects to them.
    QCOMPARE(QSet<QString>(etags.keyBegin(), etags.keyEnd()), hrefs);
    QHash<QString, SyncRemote::Item> items;
    QVERIFY(remote.fetch(QStringList(hrefs.begin(), hrefs.end()), &items));
    QCOMPARE(items.size(), 2);
    // Each UID served as the summary too, so this shows that every href brought its own object. It
    // relies on hrefForUid() giving the same name each time.
    for (const QString& uid : uids)
        QVERIFY(items.value(remote.hrefForUid(uid)).data.contains("\r\nSUMMARY:" + uid.toUtf8() + "\r\n"));
}

void TestCalDavClient::changesSinceAToken()
{
    RadicaleServer server;
    startRadicale(server);
    if (!m_started)
        return;
    CalDavRemote remote(account(server.url(), QStringLiteral("/alice/work/")), kPassword);
    // Taken while the calendar is empty, so everything written later counts as a change.
    const QByteArray start = remote.currentToken();
    QVERIFY2(!start.isEmpty(), qPrintable(remote.error()));

    QByteArray etag;
    QCOMPARE(remote.put(remote.hrefForUid(QStringLiteral("a")), eventObject(QStringLiteral("a"), QStringLiteral("A")),
                        {}, &etag),
             SyncRemote::Result::Ok);
    // Written past the client under test, as another device would do it.
    QVERIFY(server.putObject(QStringLiteral("alice"), QStringLiteral("work"), QStringLiteral("b.ics"),
                             eventObject(QStringLiteral("b"), QStringLiteral("B"))));
    QHash<QString, QByteArray> changed, all;
    QStringList removed;
    QByteArray next;
    QVERIFY2(remote.changesSince(start, &changed, &removed, &next), qPrintable(remote.error()));
    QVERIFY(remote.listAll(&all));
    // The calendar was empty at the start token, so the changes since then are the whole listing,
    // ETags included.
    QCOMPARE(changed, all);
    QCOMPARE(changed.size(), 2);
    QVERIFY(removed.isEmpty());
    QVERIFY(!next.isEmpty() && next != start);

    // Another client deletes one and changes the other.
    QVERIFY(server.removeObject(QStringLiteral("alice"), QStringLiteral("work"), QStringLiteral("a.ics")));
    QVERIFY(server.putObject(QStringLiteral("alice"), QStringLiteral("work"), QStringLiteral("b.ics"),
                             eventObject(QStringLiteral("b"), QStringLiteral("B2"))));
    QByteArray last;
    QVERIFY(remote.changesSince(next, &changed, &removed, &last));
    // Both containers are handed in again with or without old content; only what happened after
    // the second token may be in them now.
    QCOMPARE(removed, QStringList{QStringLiteral("/alice/work/a.ics")});
    QCOMPARE(changed.keys(), QList<QString>{QStringLiteral("/alice/work/b.ics")});
    QVERIFY(changed.value(QStringLiteral("/alice/work/b.ics")) != all.value(QStringLiteral("/alice/work/b.ics")));

    // No token: every object, with the token to go on from. Radicale also
    // names the object deleted before as removed.
    QHash<QString, QByteArray> everything;
    QByteArray fresh;
    QVERIFY2(remote.changesSince({}, &everything, &removed, &fresh), qPrintable(remote.error()));
    QVERIFY(remote.listAll(&all));
    QCOMPARE(everything, all);
    // value(0) of an empty list is an empty string, which is no href, so the check holds whether
    // Radicale names the old object or not.
    QVERIFY(removed.size() <= 1 && !all.contains(removed.value(0)));
    // Nothing changed between the two calls, so both lead to the same token.
    QCOMPARE(fresh, last);

    QVERIFY(!remote.changesSince("http://radicale.org/ns/sync/not-a-token", &changed, &removed, &last));
    QVERIFY(!remote.error().isEmpty());
}

void TestCalDavClient::fetchesMoreThanOneBatch()
{
    RadicaleServer server;
    startRadicale(server);
    if (!m_started)
        return;
    CalDavRemote remote(account(server.url(), QStringLiteral("/alice/work/")), kPassword);
    // Straight into the server's folder, as another program there would:
    // hundreds of PUTs take seconds.
    const int count = CalDavRemote::kMultigetBatch + 5;
    const QString folder = server.storagePath() + QStringLiteral("/collection-root/alice/work/");
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("e%1.ics").arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(eventObject(QStringLiteral("e%1").arg(i), QStringLiteral("Event %1").arg(i))) > 0);
    }
    QHash<QString, QByteArray> etags;
    QVERIFY(remote.listAll(&etags));
    QCOMPARE(etags.size(), count);
    QStringList hrefs = etags.keys();
    // An href the server doesn't know is left out of the result and doesn't fail the fetch, so the
    // count below stays the same.
    hrefs << QStringLiteral("/alice/work/missing.ics");
    QHash<QString, SyncRemote::Item> items;
    QVERIFY2(remote.fetch(hrefs, &items), qPrintable(remote.error()));
    QCOMPARE(items.size(), count);
    // Radicale sends its own line order of objects it did not take by PUT.
    auto lines = [](const QByteArray& data) {
        QList<QByteArray> list = data.split('\n');
        std::sort(list.begin(), list.end());
        return list;
    };
    const QMap<QString, QByteArray> stored = server.objects(QStringLiteral("alice"), QStringLiteral("work"));
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        QCOMPARE(it->etag, etags.value(it.key()));
        // The server's objects are keyed by file name, so the last part of the path is used:
        // "/alice/work/e7.ics" becomes "e7.ics".
        QCOMPARE(lines(it->data), lines(stored.value(it.key().section(QLatin1Char('/'), -1))));
    }

    // An answer past the size bound is asked for again in smaller parts;
    // one object past it fails the fetch with a message.
    remote.client().setMaxResponseBytes(32 * 1024);
    QHash<QString, SyncRemote::Item> again;
    QVERIFY2(remote.fetch(hrefs, &again), qPrintable(remote.error()));
    QCOMPARE(again.size(), count);
    QCOMPARE(again.value(hrefs.first()).data, items.value(hrefs.first()).data);
    // Below the size of any one object here: the lines up to DTSTAMP alone take 108 bytes for
    // "e0". Asking for less at a time can't help then, and the fetch has to give up.
    remote.client().setMaxResponseBytes(100);
    QVERIFY(!remote.fetch(hrefs.first(2), &again));
    QVERIFY(remote.error().contains(QLatin1String("larger than")));
}

void TestCalDavClient::untrustedCertificate()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        // Where the Radicale tests are required, a missing tool counts as a failure and not as a
        // skip.
        if (RadicaleServer::mustRun())
            QFAIL("openssl is not installed");
        QSKIP("openssl is not installed");
    }
    QTemporaryDir keys;
    QProcess make;
    // Makes a self-signed certificate for the loopback address. Its key has no passphrase
    // (-nodes), so the server can load it without asking.
    make.start(openssl,
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), keys.filePath(QStringLiteral("key.pem")),
                QStringLiteral("-out"), keys.filePath(QStringLiteral("cert.pem"))});
    QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(keys.filePath(QStringLiteral("cert.pem")));
    QCOMPARE(certificates.size(), 1);
    // SHA-256 of the certificate in lower-case hex, the form in which the client reports and
    // accepts it.
    const QString fingerprint = QString::fromLatin1(certificates.first().digest(QCryptographicHash::Sha256).toHex());

    RadicaleServer server;
    server.setCertificate(keys.filePath(QStringLiteral("cert.pem")), keys.filePath(QStringLiteral("key.pem")));
    startRadicale(server);
    if (!m_started)
        return;
    QCOMPARE(server.url().scheme(), QStringLiteral("https"));

    SyncAccount settings = account(server.url());
    QList<CalDavCalendar> calendars;
    CalDavClient refused(settings, kPassword);
    QVERIFY(!refused.discover(&calendars));
    QVERIFY2(refused.error().contains(fingerprint), qPrintable(refused.error()));
    // The fingerprint is also given apart from the message, so a caller can offer to trust it
    // without parsing text.
    QCOMPARE(refused.refusedCertificate(), fingerprint);

    // Trust is for that very certificate only.
    settings.trustedCertificate = fingerprint;
    // Changes just the first digit, and always to another one: "3f..." becomes "af...", "a0..."
    // becomes "b0...".
    settings.trustedCertificate[0] = fingerprint.at(0) == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
    CalDavClient otherTrusted(settings, kPassword);
    QVERIFY(!otherTrusted.discover(&calendars));

    settings.trustedCertificate = fingerprint;
    CalDavClient trusted(settings, kPassword);
    QVERIFY2(trusted.discover(&calendars), qPrintable(trusted.error()));
    QCOMPARE(calendars.size(), 1);
}

void TestCalDavClient::hostileServer_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<QString>("expected");

    // No length here, so HostileServer adds the right one. The cut-off row is thus whole as HTTP
    // and broken only as XML.
    const QByteArray multistatus = "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n";
    QTest::newRow("cut-off xml")
        << multistatus
        << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/cal/a.ics</d:href><d:propstat><d:pr")
        << false << QStringLiteral("could not be read");
    // The length is given because the text starts with a zero byte, where a QByteArray made from
    // the literal alone would end.
    QTest::newRow("not xml") << multistatus << QByteArray("\x00\xff<<&&;]]>", 11) << false
                             << QStringLiteral("could not be read");
    QTest::newRow("other xml") << multistatus << QByteArray("<html><body>hello</body></html>") << false
                               << QStringLiteral("not a WebDAV multistatus");
    QTest::newRow("no etag")
        << multistatus
        << QByteArray("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/cal/a.ics</d:href><d:propstat><d:prop>"
                      "<d:getcontenttype>text/calendar</d:getcontenttype></d:prop><d:status>HTTP/1.1 200 OK</d:status>"
                      "</d:propstat></d:response></d:multistatus>")
        << false << QStringLiteral("without an ETag");
    QTest::newRow("endless body") << multistatus << QByteArray() << true << QStringLiteral("larger than");
    // The body never comes, so the client must refuse on the announced length; waiting for the
    // data would end in the timeout's message instead.
    QTest::newRow("huge length") << QByteArray(multistatus + "Content-Length: 99999999999\r\n") << QByteArray() << false
                                 << QStringLiteral("larger than");
    QTest::newRow("500") << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n")
                         << QByteArray("oops") << false << QStringLiteral("HTTP 500");
    // Left unfinished on purpose: the port to point at is known only when the test runs, and
    // hostileServer() completes the line.
    QTest::newRow("redirect elsewhere") << QByteArray("HTTP/1.1 301 Moved\r\nContent-Length: 0\r\nLocation: ")
                                        << QByteArray() << false << QStringLiteral("not followed");
    QTest::newRow("stalled") << QByteArray() << QByteArray() << false << QStringLiteral("did not answer");
}

void TestCalDavClient::hostileServer()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(bool, endless);
    QFETCH(QString, expected);

    HostileServer server;
    QTcpServer elsewhere; // another loopback address: nothing may arrive here
    QVERIFY(elsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    if (head.endsWith("Location: "))
        head += QStringLiteral("http://127.0.0.2:%1/cal/\r\n").arg(elsewhere.serverPort()).toLatin1();
    server.head = head;
    server.body = body;
    server.endless = endless;

    CalDavRemote remote(account(server.url(), QStringLiteral("/cal/")), kPassword);
    // Keeps the stalled row to 300 ms. The bound of 1 MiB below is what the endless and huge rows
    // run into.
    remote.client().setTimeout(300);
    remote.client().setMaxResponseBytes(1 << 20);
    QHash<QString, QByteArray> etags;
    QVERIFY(!remote.listAll(&etags));
    QVERIFY2(remote.error().contains(expected), qPrintable(remote.error()));
    QVERIFY(!remote.error().contains(kPassword));
    // Exactly one request: a broken answer is reported and not asked for again.
    QCOMPARE(server.requests, 1);
    // Gives a late connection time to arrive, so that the check below doesn't pass merely for
    // being early.
    QTest::qWait(20);
    QVERIFY(!elsewhere.hasPendingConnections());
}

void TestCalDavClient::plainHttpElsewhereIsNeverSent()
{
    // Everything the program would send goes to a trap proxy on loopback.
    HostileServer trap;
    trap.head = "HTTP/1.1 500 Trapped\r\nContent-Length: 0\r\n";
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), trap.serverPort()));
    // The proxy holds for the whole process, so it is taken back even when a check returns early;
    // later tests would otherwise go through a trap that no longer exists.
    const auto noProxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
    SyncAccount settings =
        account(QUrl(QStringLiteral("http://calendar.example.invalid/dav/")), QStringLiteral("/dav/cal/"));

    QList<CalDavCalendar> calendars;
    CalDavClient client(settings, kPassword);
    QVERIFY(!client.discover(&calendars));
    QVERIFY2(client.error().contains(QLatin1String("unencrypted")), qPrintable(client.error()));
    CalDavRemote remote(settings, kPassword);
    QByteArray etag;
    QCOMPARE(remote.put(remote.hrefForUid(QStringLiteral("x")), eventObject(QStringLiteral("x"), QStringLiteral("X")),
                        {}, &etag),
             SyncRemote::Result::Failed);
    QVERIFY(remote.error().contains(QLatin1String("unencrypted")));
    QTest::qWait(20);
    QCOMPARE(trap.requests, 0);
    QVERIFY(!trap.hasPendingConnections());

    // The trap does catch what is allowed out.
    settings.allowUnencrypted = true;
    CalDavRemote allowed(settings, kPassword);
    QCOMPARE(allowed.remove(QStringLiteral("/dav/cal/x.ics"), {}), SyncRemote::Result::Failed);
    // The same trap and address with only the permission changed: one request arrives, so the zero
    // above means that nothing was sent.
    QCOMPARE(trap.requests, 1);
}

void TestCalDavClient::followsRedirectsOnTheSameHost()
{
    HostileServer server;
    // The first answer sends the client to another path on the same server, the second accepts
    // what arrives there.
    server.script << "HTTP/1.1 301 Moved\r\nLocation: /store/a.ics\r\nContent-Length: 0\r\n\r\n"
                  << "HTTP/1.1 201 Created\r\nETag: \"v1\"\r\nContent-Length: 0\r\n\r\n";
    CalDavRemote remote(account(server.url(), QStringLiteral("/cal/")), kPassword);
    const QByteArray data = eventObject(QStringLiteral("a"), QStringLiteral("A"));
    QByteArray etag;
    QCOMPARE(remote.put(QStringLiteral("/cal/a.ics"), data, {}, &etag), SyncRemote::Result::Ok);
    // The quotes are part of the ETag and stay, as it goes back to the server in later conditions.
    QCOMPARE(etag, QByteArray("\"v1\""));
    // The method, the condition and the object go along, not a GET.
    QCOMPARE(server.received.size(), 2);
    QVERIFY(server.received.at(1).startsWith("PUT /store/a.ics HTTP/1.1\r\n"));
    // The empty condition given to put() travels as this header, and must survive the redirect, or
    // an existing object could be overwritten.
    QVERIFY(server.received.at(1).contains("\r\nIf-None-Match: *\r\n"));
    QVERIFY(server.received.at(1).endsWith("\r\n\r\n" + data));
}

QTEST_GUILESS_MAIN(TestCalDavClient)
#include "tst_caldavclient.moc"

/*
 * Runs a Radicale process from a temporary folder and talks to it for tests. Users and certificate
 * are collected first; start() then writes the password file, and launch() picks a port, writes
 * the configuration and waits until the port accepts a connection. The calendar and object helpers
 * go through request(), which signs in with the password kept for that user, while objects()
 * bypasses HTTP and reads the storage folder. The configuration, the start-up probe and url()
 * share m_port, so they agree on the address.
 */
#include "support/RadicaleServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamWriter>

namespace {

// The distribution's interpreter has the distribution's Radicale.
QString interpreter()
{
    // Importing the module is the real test: an interpreter without Radicale exits with an error
    // and the next candidate is tried. The second name is looked up on PATH.
    for (const QString& program : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(program, {QStringLiteral("-c"), QStringLiteral("import radicale")});
        if (probe.waitForFinished(15000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return program;
    }
    // launch() takes the empty name to mean that Radicale is not installed.
    return {};
}

// Listening on port 0 makes the system choose a free port. The probe closes on return, so the port
// is only likely, not certain, to be free afterwards; 0 means that listening failed.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A short write counts as failure, and Truncate drops what an earlier attempt left in the file.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

RadicaleServer::RadicaleServer() = default;

RadicaleServer::~RadicaleServer()
{
    // This body runs before the members are destroyed, so the process is ended before m_dir
    // removes the folder it works in.
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

void RadicaleServer::addUser(const QString& name, const QString& password)
{
    // The map is used twice: start() writes it to the password file and request() looks passwords
    // up in it. Adding a name again replaces its password.
    m_users.insert(name, password);
}

void RadicaleServer::setCertificate(const QString& certificateFile, const QString& keyFile)
{
    // A non-empty certificate path is the switch for https, both in the configuration and in
    // url(); the key is written only along with it.
    m_certificate = certificateFile;
    m_key = keyFile;
}

bool RadicaleServer::mustRun()
{
    return qEnvironmentVariableIsSet("CI");
}

QUrl RadicaleServer::url() const
{
    // The port is 0 until launch() has chosen one, so the address is of use only after start().
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(m_certificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
                    .arg(m_port));
}

QString RadicaleServer::storagePath() const
{
    return m_dir.filePath(QStringLiteral("collections"));
}

bool RadicaleServer::start(QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // One "name:password" line per user, such as "ann:pw". The first colon ends the name, so a
    // name cannot contain one.
    QByteArray users;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
        users += it.key().toUtf8() + ':' + it.value().toUtf8() + '\n';
    if (!writeFile(m_dir.filePath(QStringLiteral("users")), users)) {
        *error = QStringLiteral("the password file could not be written");
        return false;
    }
    // A port found free may be taken before the server binds it: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt takes a new port and rewrites the configuration; after the last one, error
        // holds that attempt's reason.
        if (launch(error))
            return true;
    }
    return false;
}

bool RadicaleServer::launch(QString* error)
{
    const QString python = interpreter();
    if (python.isEmpty()) {
        *error = QStringLiteral("Radicale is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    m_port = freePort();
    QByteArray config = "[server]\nhosts = 127.0.0.1:" + QByteArray::number(m_port) + "\n";
    if (!m_certificate.isEmpty())
        config += "ssl = True\ncertificate = " + QFile::encodeName(m_certificate)
            + "\nkey = " + QFile::encodeName(m_key) + "\n";
    // "plain" matches the unhashed lines that start() wrote. The storage folder comes from
    // storagePath(), the same place objects() reads.
    config +=
        "[auth]\ntype = htpasswd\nhtpasswd_filename = " + QFile::encodeName(m_dir.filePath(QStringLiteral("users")))
        + "\nhtpasswd_encryption = plain\ndelay = 0\n"
          "[rights]\ntype = owner_only\n"
          "[storage]\nfilesystem_folder = "
        + QFile::encodeName(storagePath())
        + "\n"
          "[web]\ntype = none\n"
          "[logging]\nlevel = warning\n";
    const QString configFile = m_dir.filePath(QStringLiteral("config"));
    if (!writeFile(configFile, config)) {
        *error = QStringLiteral("the configuration could not be written");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // With both channels merged, one readAll() puts Python's error output into the failure text.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(python,
                     {QStringLiteral("-m"), QStringLiteral("radicale"), QStringLiteral("--config"), configFile});
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("Radicale did not start: ") + m_process->errorString();
        return false;
    }
    // A started process is not yet a listening server: Python must first load Radicale and bind
    // the port, so the port is polled for up to 20 seconds.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // An early exit, for instance because the port was taken meanwhile, ends the wait at once
        // and lets start() try another port.
        if (m_process->state() != QProcess::Running) {
            *error = QStringLiteral("Radicale stopped: ") + QString::fromLocal8Bit(m_process->readAll());
            return false;
        }
        // A bare TCP connection is enough for http and https alike, as no TLS handshake is made
        // here.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return true;
        // Serves as the pause between probes and also lets QProcess notice an exit, since no event
        // loop runs here.
        m_process->waitForFinished(100);
    }
    *error = QStringLiteral("Radicale did not answer on port %1: ").arg(m_port)
        + QString::fromLocal8Bit(m_process->readAll());
    m_process->kill();
    m_process->waitForFinished(5000);
    return false;
}

RadicaleServer::Answer RadicaleServer::request(const QString& user, const QByteArray& verb, const QString& path,
                                               const QByteArray& body,
                                               const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QUrl target = url();
    // Tolerant mode takes percent sequences as already encoded, so "%20" does not become "%2520".
    target.setPath(path, QUrl::TolerantMode);
    QNetworkRequest request(target);
    // Credentials go out with the first request instead of after a 401 challenge. A user not in
    // m_users is sent with an empty password.
    request.setRawHeader("Authorization",
                         "Basic " + (user + QLatin1Char(':') + m_users.value(user)).toUtf8().toBase64());
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // Declared before the reply so that the reply is destroyed first, while its manager still
    // exists.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb, body));
    // The server's own certificate, made for the test.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(), [&] { reply->ignoreSslErrors(); });
    // The local loop turns the asynchronous reply into a blocking call, and the timer bounds it to
    // 20 seconds. The loop is skipped for a reply that has already finished, whose signal would
    // not come again.
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    // Timed out: the default Answer with status 0 goes back.
    if (!reply->isFinished())
        return answer;
    // Without an HTTP response, as after a refused connection, the attribute is unset and toInt()
    // gives 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.etag = reply->rawHeader("ETag");
    return answer;
}

bool RadicaleServer::createCalendar(const QString& user, const QString& name, const QString& displayName,
                                    const QString& color, const QStringList& components)
{
    const QString dav = QStringLiteral("DAV:");
    const QString caldav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
    const QString apple = QStringLiteral("http://apple.com/ns/ical/");
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    // Namespaces written before the first element are declared on that element, here mkcalendar,
    // and so hold for the whole document.
    xml.writeNamespace(dav, QStringLiteral("D"));
    xml.writeNamespace(caldav, QStringLiteral("C"));
    xml.writeNamespace(apple, QStringLiteral("A"));
    xml.writeStartElement(caldav, QStringLiteral("mkcalendar"));
    xml.writeStartElement(dav, QStringLiteral("set"));
    xml.writeStartElement(dav, QStringLiteral("prop"));
    xml.writeTextElement(dav, QStringLiteral("displayname"), displayName);
    if (!color.isEmpty())
        xml.writeTextElement(apple, QStringLiteral("calendar-color"), color);
    xml.writeStartElement(caldav, QStringLiteral("supported-calendar-component-set"));
    for (const QString& component : components) {
        // The start tag stays open until the next write, so the attribute lands in this element:
        // <C:comp name="VEVENT"/>.
        xml.writeEmptyElement(caldav, QStringLiteral("comp"));
        xml.writeAttribute(QStringLiteral("name"), component);
    }
    // Also closes the elements still open, which is why no end tags are written above.
    xml.writeEndDocument();
    // user and name enter the path as they stand, so they must already be fit for a URL;
    // displayName is escaped by the XML writer.
    const Answer answer = request(user, "MKCALENDAR", QStringLiteral("/%1/%2/").arg(user, name), body,
                                  {{"Content-Type", "application/xml; charset=utf-8"}});
    return answer.status == 201;
}

bool RadicaleServer::putObject(const QString& user, const QString& calendar, const QString& fileName,
                               const QByteArray& data)
{
    const Answer answer = request(user, "PUT", QStringLiteral("/%1/%2/%3").arg(user, calendar, fileName), data,
                                  {{"Content-Type", "text/calendar; charset=utf-8"}});
    // Covers 201 for a new object and 204 for a replaced one; status 0, no answer, fails.
    return answer.status >= 200 && answer.status < 300;
}

bool RadicaleServer::removeObject(const QString& user, const QString& calendar, const QString& fileName)
{
    const Answer answer = request(user, "DELETE", QStringLiteral("/%1/%2/%3").arg(user, calendar, fileName));
    return answer.status >= 200 && answer.status < 300;
}

// Relies on Radicale's folder layout, collection-root/user/calendar. Hidden files, such as
// Radicale's own properties file, are not listed by QDir::Files alone, and a missing folder gives
// an empty map.
QMap<QString, QByteArray> RadicaleServer::objects(const QString& user, const QString& calendar) const
{
    QMap<QString, QByteArray> found;
    const QDir folder(storagePath() + QStringLiteral("/collection-root/%1/%2").arg(user, calendar));
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            found.insert(name, file.readAll());
    }
    return found;
}

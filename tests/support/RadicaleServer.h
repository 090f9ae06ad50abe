#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A private Radicale CalDAV server for one test: on 127.0.0.1 at a free
// port, storage in a temporary folder, users from a plain-text htpasswd
// file, each user seeing only their own collections. Stopped when it goes.
class RadicaleServer
{
public:
    RadicaleServer();
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    // Before start().
    void addUser(const QString& name, const QString& password);
    // Serve https with this certificate and key (PEM files) instead of http.
    void setCertificate(const QString& certificateFile, const QString& keyFile);

    // False with a reason when Radicale is missing or does not answer.
    bool start(QString* error);
    // CI set: a missing server is a failure, never a reason to skip.
    static bool mustRun();

    QUrl url() const; // http(s)://127.0.0.1:port/
    QString storagePath() const;

    struct Answer
    {
        int status = 0; // 0: no HTTP answer
        QByteArray body;
        QByteArray etag;
    };
    // A request as that user, straight to the server (not through the
    // client under test). path is sent as given (percent-encoded).
    Answer request(const QString& user, const QByteArray& verb, const QString& path, const QByteArray& body = {},
                   const QList<QPair<QByteArray, QByteArray>>& headers = {});

    // A calendar collection /user/name/ for those components; color
    // "#rrggbb" or empty.
    bool createCalendar(const QString& user, const QString& name, const QString& displayName, const QString& color = {},
                        const QStringList& components = {QStringLiteral("VEVENT")});
    // Another client's writes: an object stored or deleted unconditionally.
    bool putObject(const QString& user, const QString& calendar, const QString& fileName, const QByteArray& data);
    bool removeObject(const QString& user, const QString& calendar, const QString& fileName);
    // The objects as stored on disk: file name -> bytes.
    QMap<QString, QByteArray> objects(const QString& user, const QString& calendar) const;

private:
    bool launch(QString* error);

    QTemporaryDir m_dir;
    QMap<QString, QString> m_users;
    QString m_certificate, m_key;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

// Starts the server or ends the test: QFAIL under CI, QSKIP elsewhere.
#define RADICALE_START_OR_SKIP(server)                                                                                 \
    do {                                                                                                               \
        QString radicaleWhy_;                                                                                          \
        if (!(server).start(&radicaleWhy_)) {                                                                          \
            if (RadicaleServer::mustRun())                                                                             \
                QFAIL(qPrintable(radicaleWhy_));                                                                       \
            QSKIP(qPrintable(radicaleWhy_));                                                                           \
        }                                                                                                              \
    } while (false)

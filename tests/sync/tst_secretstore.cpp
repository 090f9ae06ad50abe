// Passwords through QtKeychain into a real gnome-keyring on a private bus,
// and what happens where no secret store answers.
#include "common/SettingsStore.h"
#include "support/FileBytes.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"
#include "sync/SecretStore.h"
#include "sync/SyncAccount.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <optional>

namespace {

// What another Secret Service client finds under the key QtKeychain used.
std::optional<QString> lookUpElsewhere(const QString& key)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess lookup;
    lookup.start(
        tool,
        {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Chronvale"), QStringLiteral("user"), key});
    if (!lookup.waitForFinished(20000))
        return std::nullopt;
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

// Every file of the home (the store and its log) searched for the text.
QStringList filesHolding(const QString& folder, const QString& text)
{
    QStringList found;
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = readBytes(file.filePath());
        if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
            found << file.fileName();
    }
    return found;
}

} // namespace

class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SESSION_BUS_START_OR_SKIP(m_bus, false); }
    void init()
    {
        m_env.emplace();
        // Each test begins with an empty keyring, or none.
        m_bus.stopKeyring();
        if (QTest::currentTestFunction() == QByteArray("noSecretStore"))
            return;
        SESSION_BUS_KEYRING_OR_SKIP(m_bus);
    }
    void cleanup() { m_env.reset(); }

    void writeReadRemove_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("hunter2");
        QTest::newRow("not ascii, blanks, colons") << QStringLiteral(" pässwört: ✓ 密码 ");
        QTest::newRow("long") << QStringLiteral("x%1y").arg(QString(2000, QLatin1Char('7')));
    }
    void writeReadRemove()
    {
        QFETCH(QString, password);
        const QString key = QStringLiteral("Sync Account 1");
        const SecretStore::Outcome written = SecretStore::write(key, password);
        QVERIFY2(written.ok, qPrintable(written.error));

        const SecretStore::Outcome read = SecretStore::read(key);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.password, password);
        // In the keyring itself, where any Secret Service client finds it.
        if (const auto elsewhere = lookUpElsewhere(key))
            QCOMPARE(*elsewhere, password);

        QVERIFY(SecretStore::remove(key).ok);
        const SecretStore::Outcome gone = SecretStore::read(key);
        QVERIFY(!gone.ok);
        QVERIFY(gone.password.isEmpty());
        QVERIFY2(gone.error.contains(QLatin1String("no password")), qPrintable(gone.error));
        // Removing what is not there is no failure.
        QVERIFY(SecretStore::remove(key).ok);
    }

    void accountsKeepTheirOwnPasswords()
    {
        SyncAccount first, second;
        first.id = QStringLiteral("1");
        second.id = QStringLiteral("2");
        QVERIFY(first.secretKey() != second.secretKey());
        QVERIFY(SecretStore::write(first.secretKey(), QStringLiteral("first")).ok);
        QVERIFY(SecretStore::write(second.secretKey(), QStringLiteral("second")).ok);
        // A new password replaces the old one.
        QVERIFY(SecretStore::write(first.secretKey(), QStringLiteral("first, changed")).ok);
        QCOMPARE(SecretStore::read(first.secretKey()).password, QStringLiteral("first, changed"));
        QCOMPARE(SecretStore::read(second.secretKey()).password, QStringLiteral("second"));
        QVERIFY(SecretStore::remove(first.secretKey()).ok);
        QCOMPARE(SecretStore::read(second.secretKey()).password, QStringLiteral("second"));
    }

    void fromWorkerThreads()
    {
        // As a window calls it: each time from a new thread that then ends,
        // while the main thread's loop goes on.
        for (const QString& password : {QStringLiteral("first thread"), QStringLiteral("second thread")}) {
            SecretStore::Outcome written, read;
            QThread* worker = QThread::create([&] {
                written = SecretStore::write(QStringLiteral("Sync Account 1"), password);
                read = SecretStore::read(QStringLiteral("Sync Account 1"));
            });
            worker->start();
            QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 20000);
            delete worker;
            QVERIFY2(written.ok, qPrintable(written.error));
            QCOMPARE(read.password, password);
        }
    }

    void passwordStaysOutOfTheStore()
    {
        const QString password = QStringLiteral("Zebra-Quartz-8841");
        SyncAccount account;
        // Typed into the address too: that copy is dropped.
        account.server = QUrl(QStringLiteral("https://alice:%1@dav.example.org/").arg(password));
        account.user = QStringLiteral("alice");
        account.calendarHref = QStringLiteral("/alice/work/");
        account.id = SyncAccounts::save(account);
        QVERIFY(!account.id.isEmpty());
        QVERIFY(SecretStore::write(account.secretKey(), password).ok);
        QCOMPARE(SecretStore::read(account.secretKey()).password, password);
        QCOMPARE(SyncAccounts::find(account.id)->server, QUrl(QStringLiteral("https://alice@dav.example.org/")));

        SettingsStore::instance().waitForCheckpoints();
        QCOMPARE(filesHolding(m_env->path(), password), QStringList());
        QVERIFY(!filesHolding(m_env->path(), QStringLiteral("dav.example.org")).isEmpty()); // the search does find
    }

    void noSecretStore()
    {
        QVERIFY(!m_bus.keyringRunning());
        const QString password = QStringLiteral("Walrus-Tundra-5512");
        const SecretStore::Outcome written = SecretStore::write(QStringLiteral("Sync Account 1"), password);
        QVERIFY(!written.ok);
        QVERIFY2(written.error.startsWith(QLatin1String("No secret store answers")), qPrintable(written.error));
        for (const SecretStore::Outcome& outcome : {SecretStore::read(QStringLiteral("Sync Account 1")),
                                                    SecretStore::remove(QStringLiteral("Sync Account 1"))}) {
            QVERIFY(!outcome.ok);
            QVERIFY2(outcome.error.startsWith(QLatin1String("No secret store answers")), qPrintable(outcome.error));
        }
        // No copy anywhere else in its place.
        QCOMPARE(filesHolding(m_env->path(), password), QStringList());
    }

    void keyringRestarted()
    {
        // The same process goes on with a keyring started anew (libsecret
        // kept its connection to the one before).
        QVERIFY(SecretStore::write(QStringLiteral("Sync Account 1"), QStringLiteral("before")).ok);
        m_bus.stopKeyring();
        QString why;
        QVERIFY2(m_bus.startKeyring(&why), qPrintable(why));
        const SecretStore::Outcome written =
            SecretStore::write(QStringLiteral("Sync Account 1"), QStringLiteral("after"));
        QVERIFY2(written.ok, qPrintable(written.error));
        QCOMPARE(SecretStore::read(QStringLiteral("Sync Account 1")).password, QStringLiteral("after"));
    }

private:
    SessionBus m_bus;
    std::optional<TestEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"

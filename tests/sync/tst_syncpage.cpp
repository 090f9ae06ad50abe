// The Calendar Sync window against a real Radicale, with a real keyring on a
// private session bus or with no secret store at all.
#include "support/RadicaleServer.h"
#include "support/SessionBus.h"
#include "support/TestEnvironment.h"
#include "sync/SecretStore.h"
#include "sync/SyncAccount.h"
#include "sync/Unt_syncpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// Used for the server's user as well as the form, so that what the secret store gives back can be
// compared with it.
const QString kPassword = QStringLiteral("pw:Zebra-42");
// Milliseconds. The waits end as soon as the window is idle, so the long limit costs time only
// when something hangs.
constexpr int kNetworkWait = 30000;

// Type and object name must both match, at any depth below the page. Callers use the result
// without a check, so the warning is what names a control that was renamed or changed its type.
template <typename T>
T* control(QWidget* page, const char* name)
{
    auto* widget = page->findChild<T*>(QLatin1String(name));
    if (!widget)
        qWarning("control %s is missing", name);
    return widget;
}

} // namespace

// The bus and the Radicale server live for the whole run and are shared by the tests; the
// environment and the window are made anew for each one. No test changes the two calendars, so the
// counts and names expected of them hold in any order.
class TestSyncPage : public QObject
{
    Q_OBJECT

private slots:
    // The colour given to the first calendar is read back later from the pixels of its list icon;
    // the second has none.
    void initTestCase()
    {
        SESSION_BUS_START_OR_SKIP(m_bus, false);
        m_radicale.addUser("alice", kPassword);
        RADICALE_START_OR_SKIP(m_radicale);
        QVERIFY(m_radicale.createCalendar("alice", "work", "Work Things", "#12AB34"));
        QVERIFY(m_radicale.createCalendar("alice", "home", "Home", {}));
    }

    void init()
    {
        m_env.emplace();
        // Done before each test and not once for the run, because withoutSecretStoreNothingIsSaved
        // stops the keyring on the shared bus.
        SESSION_BUS_KEYRING_OR_SKIP(m_bus);
    }

    void cleanup()
    {
        // The window goes before the environment it was opened in. The pointer is null when a test
        // ended before open(), and deleting null does nothing.
        delete m_page;
        m_env.reset();
    }

    void findsCalendarsAndSavesTheAccount()
    {
        QWidget* page = open();
        fill(page, m_radicale.url().toString(), kPassword);
        find(page);
        auto* list = control<QListWidget>(page, "lst_Calendars");
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        // The order in which the server names its calendars is not part of the test.
        names.sort();
        QCOMPARE(names, (QStringList{"Home", "Work Things"}));
        // The comparison above has shown that this name is in the list, so value(0) is not null
        // here.
        QListWidgetItem* work = list->findItems("Work Things", Qt::MatchExactly).value(0);
        // A pixel in the middle of the icon, away from any border. QColor reads hex digits in
        // either case, so the lower-case text still equals the #12AB34 set on the server.
        QCOMPARE(work->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor("#12ab34"));
        list->setCurrentItem(work);
        control<QCheckBox>(page, "chk_SyncHolidays")->setChecked(true);
        control<QSpinBox>(page, "spn_Interval")->setValue(30);

        save(page);
        // A successful save is silent; on failure the text of the last message explains it in the
        // log.
        QVERIFY2(m_env->services().messages.isEmpty(), qPrintable(m_env->services().lastMessage()));
        const QList<SyncAccount> accounts = SyncAccounts::all();
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts[0].server, m_radicale.url());
        QCOMPARE(accounts[0].user, QString("alice"));
        QCOMPARE(accounts[0].calendarHref, QString("/alice/work/"));
        QCOMPARE(accounts[0].calendarName, QString("Work Things"));
        QVERIFY(accounts[0].syncHolidays);
        QVERIFY(!accounts[0].allowUnencrypted);
        QCOMPARE(SyncAccounts::intervalMinutes(), 30);
        // The password is looked up under the account's own key in the secret store, and the field
        // is emptied once it is stored.
        QCOMPARE(SecretStore::read(accounts[0].secretKey()).password, kPassword);
        QVERIFY(control<QLineEdit>(page, "txt_Password")->text().isEmpty());
        QVERIFY(control<QPushButton>(page, "btn_RemoveAccount")->isEnabled());

        // Opened again, it shows the account; the stored password finds the calendars.
        delete m_page;
        page = open();
        QCOMPARE(control<QLineEdit>(page, "txt_Server")->text(), m_radicale.url().toString());
        QCOMPARE(control<QSpinBox>(page, "spn_Interval")->value(), 30);
        find(page);
        // No row is chosen here: after the search the window itself selects the calendar of the
        // saved account.
        QCOMPARE(control<QListWidget>(page, "lst_Calendars")->currentItem()->text(), QString("Work Things"));

        // The answer is queued first because the click runs the button's handler before it
        // returns, and the question is asked from there.
        m_env->services().answers << MsgButton::Yes;
        QTest::mouseClick(control<QPushButton>(page, "btn_RemoveAccount"), Qt::LeftButton);
        QTRY_VERIFY(!m_page->isBusy());
        QVERIFY(SyncAccounts::all().isEmpty());
        // The list read before the removal is a copy, so it still knows the key under which
        // nothing may be left.
        QVERIFY(!SecretStore::read(accounts[0].secretKey()).ok);
    }

    void withoutSecretStoreNothingIsSaved()
    {
        // Only the keyring goes; the server still answers, so the search succeeds and saving is
        // the step that fails.
        m_bus.stopKeyring();
        QWidget* page = open();
        fill(page, m_radicale.url().toString(), kPassword);
        find(page);
        // Which calendar is chosen does not matter, but one has to be for the save to get as far
        // as the secret store.
        control<QListWidget>(page, "lst_Calendars")->setCurrentRow(0);
        save(page);
        QCOMPARE(m_env->services().messages.size(), 1);
        QVERIFY2(m_env->services().lastMessage().startsWith("Nothing was saved"),
                 qPrintable(m_env->services().lastMessage()));
        QVERIFY(m_env->services().lastMessage().contains("secret store"));
        QVERIFY(SyncAccounts::all().isEmpty());
        // The reason appears twice: in the message, and in the window's label, where it can still
        // be read after the message is closed.
        auto* error = control<QLabel>(page, "lbl_Error");
        QVERIFY(error->isVisible());
        QVERIFY(error->text().contains("secret store"));
    }

    void discoveryFailureIsShownAsPlainText_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        QTest::newRow("nothing listens") << "http://127.0.0.1:1/" << kPassword;
        // An empty server stands for the running Radicale, whose address the test function puts
        // in. The password holds markup, so the checks show both that it is not repeated in the
        // error and that the label would not render it.
        QTest::newRow("wrong password") << QString() << "<b>wrong</b>";
    }
    void discoveryFailureIsShownAsPlainText()
    {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QWidget* page = open();
        fill(page, server.isEmpty() ? m_radicale.url().toString() : server, password);
        find(page);
        auto* error = control<QLabel>(page, "lbl_Error");
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        // Plain text keeps Qt from guessing the format and rendering tags that come with an error.
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QVERIFY(!error->text().contains(password));
        QCOMPARE(control<QListWidget>(page, "lst_Calendars")->count(), 0);
        // Neither failure is about a certificate, so there is nothing to accept, and the search
        // can be tried again at once.
        QVERIFY(!control<QPushButton>(page, "btn_TrustCertificate")->isVisible());
        QVERIFY(control<QPushButton>(page, "btn_FindCalendars")->isEnabled());
        QVERIFY(m_env->services().messages.isEmpty());
    }

    void trustsTheCertificateTheUserAccepts()
    {
        QTemporaryDir keys;
        const QString fingerprint = makeCertificate(keys);
        // qFail and qSkip only record the result and do not leave the calling function, so the
        // test has to return by itself.
        if (fingerprint.isEmpty())
            return;
        // Declared after the key folder, so it is destroyed first and the certificate files
        // outlast the server that uses them.
        RadicaleServer secure;
        secure.addUser("alice", kPassword);
        secure.setCertificate(keys.filePath("cert.pem"), keys.filePath("key.pem"));
        RADICALE_START_OR_SKIP(secure);
        QVERIFY(secure.createCalendar("alice", "work", "Work Things"));

        QWidget* page = open();
        fill(page, secure.url().toString(), kPassword);
        find(page);
        auto* error = control<QLabel>(page, "lbl_Error");
        // The search ends without calendars, and the error shows the fingerprint so that the user
        // can compare it before accepting.
        QVERIFY2(error->text().contains(fingerprint), qPrintable(error->text()));
        auto* trust = control<QPushButton>(page, "btn_TrustCertificate");
        QVERIFY(trust->isVisible());

        // Declined: nothing changes.
        m_env->services().answers << MsgButton::No << MsgButton::Yes;
        // Answers are used in order: this click takes the No, the next one the Yes. The checks
        // follow without a wait, since declining starts no search.
        QTest::mouseClick(trust, Qt::LeftButton);
        QVERIFY(trust->isVisible());
        QVERIFY(m_env->services().lastMessage().contains(fingerprint));
        QCOMPARE(control<QListWidget>(page, "lst_Calendars")->count(), 0);

        // Accepting searches again by itself; the test does not press the find button a second
        // time.
        QTest::mouseClick(trust, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isBusy(), kNetworkWait);
        QVERIFY2(!error->isVisible(), qPrintable(error->text()));
        QCOMPARE(control<QListWidget>(page, "lst_Calendars")->count(), 1);
        save(page);
        QCOMPARE(SyncAccounts::all().value(0).trustedCertificate, fingerprint);
    }

private:
    // The window has no parent, so the test must delete it. It has to be shown, because
    // isVisible() of a child is false while its window is hidden, and the tests ask that of the
    // label and the trust button.
    QWidget* open()
    {
        m_page = new Tfrm_SyncPage(nullptr);
        m_page->show();
        return m_page;
    }

    static void fill(QWidget* page, const QString& server, const QString& password)
    {
        control<QLineEdit>(page, "txt_Server")->setText(server);
        control<QLineEdit>(page, "txt_User")->setText("alice");
        control<QLineEdit>(page, "txt_Password")->setText(password);
    }

    // Looks for calendars; the window stays usable and only its buttons wait.
    void find(QWidget* page)
    {
        QTest::mouseClick(control<QPushButton>(page, "btn_FindCalendars"), Qt::LeftButton);
        // Asked right after the click, before the event loop can deliver a reply, so the window
        // must turn busy inside the click itself. A failing check leaves only this helper; the
        // calling test goes on, already marked as failed.
        QVERIFY(m_page->isBusy());
        QVERIFY(!control<QPushButton>(page, "btn_Save")->isEnabled());
        QVERIFY(!control<QPushButton>(page, "btn_FindCalendars")->isEnabled());
        QVERIFY(control<QLineEdit>(page, "txt_Server")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isBusy(), kNetworkWait);
    }

    // Unlike find(), this does not require the window to be busy after the click, so it also
    // serves when saving is refused at once.
    void save(QWidget* page)
    {
        QTest::mouseClick(control<QPushButton>(page, "btn_Save"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isBusy(), kNetworkWait);
    }

    // A self-signed certificate for 127.0.0.1 and its SHA-256; empty when
    // openssl is missing (the test then ends as its environment says).
    static QString makeCertificate(const QTemporaryDir& keys)
    {
        const QString openssl = QStandardPaths::findExecutable("openssl");
        if (openssl.isEmpty()) {
            // Where the environment demands that these tests run, a missing tool is a failure and
            // not a skip.
            if (RadicaleServer::mustRun())
                QTest::qFail("openssl is not installed", __FILE__, __LINE__);
            else
                QTest::qSkip("openssl is not installed", __FILE__, __LINE__);
            return {};
        }
        QProcess make;
        // -nodes leaves the key without a passphrase, so the server can read it unattended.
        make.start(openssl,
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                    keys.filePath("key.pem"), "-out", keys.filePath("cert.pem")});
        // False also covers a program that did not start and one still running after 30 seconds.
        if (!make.waitForFinished(30000) || make.exitCode() != 0) {
            QTest::qFail("openssl made no certificate", __FILE__, __LINE__);
            return {};
        }
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(keys.filePath("cert.pem"));
        // Lower-case hex without colons, 64 characters for SHA-256. The window's error text and
        // the saved account are compared with this exact form.
        return certificates.isEmpty()
            ? QString()
            : QString::fromLatin1(certificates.first().digest(QCryptographicHash::Sha256).toHex());
    }

    SessionBus m_bus;
    RadicaleServer m_radicale;
    std::optional<TestEnvironment> m_env;
    // Becomes null when the window is deleted, so a test may delete it midway and cleanup() does
    // not delete it twice.
    QPointer<Tfrm_SyncPage> m_page;
};

QTEST_MAIN(TestSyncPage)
#include "tst_syncpage.moc"

/*
 * Checks the desktop entry that starts the program at log-in, using real files. A new TestHome for
 * each test moves the config folder, so the user's own entry is not touched. execValue quotes the
 * program path and entryText builds the entry around it. setEnabled writes or removes the file,
 * and isEnabled judges what the file says now, so edits made by the desktop count as well.
 */
#include "shell/Autostart.h"
#include "support/FilePermissions.h"
#include "support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

// The log-in start entry: where it goes, what it says, how it is read back.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void execValueQuotesWhatTheFormatReserves_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/chronvale" << "/usr/bin/chronvale";
        QTest::newRow("name on PATH") << "chronvale" << "chronvale";
        QTest::newRow("space") << "/home/a b/chronvale" << "\"/home/a b/chronvale\"";
        // A percent sign starts a field code in Exec, so it is doubled. It needs no quotes.
        QTest::newRow("percent") << "/opt/50%/chronvale" << "/opt/50%%/chronvale";
        // Two layers of escaping: the quoted argument puts a backslash before the dollar, and the
        // entry's string format doubles that backslash.
        QTest::newRow("dollar") << "/x/$HOME/chronvale" << "\"/x/\\\\$HOME/chronvale\"";
        QTest::newRow("double quote") << "/x/a\"b/chronvale" << "\"/x/a\\\\\"b/chronvale\"";
        // Both layers double it, so one backslash in the path becomes four in the file.
        QTest::newRow("backslash") << "/x/a\\b/chronvale" << "\"/x/a\\\\\\\\b/chronvale\"";
        QTest::newRow("backtick and semicolon") << "/x/`a;b`/chronvale" << "\"/x/\\\\`a;b\\\\`/chronvale\"";
        // The single quote makes the quotes necessary but is not escaped inside them.
        QTest::newRow("single quote") << "/x/it's/chronvale" << "\"/x/it's/chronvale\"";
    }

    void execValueQuotesWhatTheFormatReserves()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(Autostart::execValue(program), exec);

        // The desktop's validator reads the whole entry the same way.
        const QString path = m_home->path() + "/check.desktop";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Autostart::entryText(program).toUtf8());
        file.close();
        QProcess validate;
        // Merged, so a failed check prints the validator's messages from both channels.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start("desktop-file-validate", {path});
        QVERIFY2(validate.waitForStarted(10000), "desktop-file-validate is missing: scripts/install-deps.sh installs it");
        QVERIFY(validate.waitForFinished(30000));
        QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
    }

    void entryIsWrittenAndRemovedInTheConfigFolder()
    {
        const QString path = Autostart::entryPath();
        QCOMPARE(path, m_home->path() + "/xdg-config/autostart/chronvale.desktop");
        QVERIFY(!Autostart::isEnabled());
        QString error;
        QVERIFY(Autostart::setEnabled(true, &error));
        QVERIFY(Autostart::isEnabled());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // This test program is not "chronvale" on PATH: its full path is written.
        QVERIFY2(text.contains("\nExec=" + Autostart::execValue(QCoreApplication::applicationFilePath()) + "\n"),
                 qPrintable(text));
        // Hidden files are listed too, so a temporary file left behind by the write would show up.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"chronvale.desktop"});

        QVERIFY(Autostart::setEnabled(false, &error));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!Autostart::isEnabled());
        // Removing what is not there is no failure.
        QVERIFY(Autostart::setEnabled(false, &error));
    }

    void entrySwitchedOffByTheDesktopCountsAsOff_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ours") << QByteArray("[Desktop Entry]\nExec=chronvale\nX-GNOME-Autostart-enabled=true\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=chronvale\nHidden=true\n") << false;
        QTest::newRow("gnome off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
        // Only keys in the Desktop Entry group count: Hidden in an action's group does not switch
        // the entry off.
        QTest::newRow("other group") << QByteArray("[Desktop Entry]\nExec=chronvale\n[Desktop Action X]\nHidden=true\n")
                                     << true;
    }

    void entrySwitchedOffByTheDesktopCountsAsOff()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, enabled);
        // A new home has no autostart folder yet, and QFile does not create one.
        QVERIFY(QDir().mkpath(QFileInfo(Autostart::entryPath()).absolutePath()));
        QFile file(Autostart::entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QCOMPARE(Autostart::isEnabled(), enabled);
        // Checking the box again puts our own entry in its place.
        QVERIFY(Autostart::setEnabled(true));
        QVERIFY(Autostart::isEnabled());
    }

    void failureKeepsTheEntryAndSaysWhere()
    {
        // A privileged user may write whatever the permission bits say, and then the failures
        // below would not occur.
        HonouredFilePermissions honoured;
        if (!honoured.active())
            QSKIP("file permissions cannot be made to bind here");
        QVERIFY(Autostart::setEnabled(true));
        const QString folder = QFileInfo(Autostart::entryPath()).absolutePath();
        // Removing a file or adding one needs write permission on its folder, so both calls must
        // fail while the entry can still be read.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        QString error;
        QVERIFY(!Autostart::setEnabled(false, &error));
        // The message begins with the path, so the user learns which file is concerned.
        QVERIFY(error.startsWith(Autostart::entryPath() + ": "));
        QVERIFY(Autostart::isEnabled());
        QVERIFY(!Autostart::setEnabled(true, &error));
        QVERIFY(Autostart::isEnabled());
        // Write permission comes back, so that the folder's contents can be deleted again.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

// No widgets are used, so the test runs without a display.
QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"

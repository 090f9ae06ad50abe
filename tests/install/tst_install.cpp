/*
 * Installs the built program into a temporary prefix and then tests what landed there, running the
 * installed binary rather than the one in the build tree. initTestCase does the installation that
 * the other tests rely on; if it fails, Qt Test runs none of them. Runs of the program get a
 * temporary CHRONVALE_HOME, which keeps them off the user's own data and lets a test inspect what
 * was written. The last test changes the installed help file, so it should stay behind any test
 * that needs that file as shipped.
 */
#include "support/TestHome.h"
#include "version.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// "cmake --install" into a temporary prefix: the files land where desktops
// look for them, pass the desktop's own validators, and the installed program
// seeds a fresh home from its own share folder.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QProcess install;
        // Merged, so that the failure message below contains the installer's errors along with its
        // normal output.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(CHRONVALE_CMAKE, {"--install", CHRONVALE_BUILD_DIR, "--prefix", m_prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        // waitForFinished tells only that the process ended; whether the installation worked is in
        // the exit code.
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    }

    void filesLandWhereDesktopsLook_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path :
             {"bin/chronvale", "share/chronvale/chronvale.hlp", "share/chronvale/Chime.wav",
              "share/chronvale/Event Images/Image49.bmp", "share/applications/chronvale.desktop",
              "share/metainfo/com.keldmark.chronvale.metainfo.xml", "share/man/man1/chronvale.1",
              "share/icons/hicolor/scalable/apps/chronvale.svg", "share/icons/hicolor/16x16/apps/chronvale.png",
              "share/icons/hicolor/48x48/apps/chronvale.png", "share/icons/hicolor/256x256/apps/chronvale.png"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void filesLandWhereDesktopsLook()
    {
        QFETCH(QString, path);
        const QFileInfo info(m_prefix.filePath(path));
        QVERIFY2(info.isFile() && info.size() > 0, qPrintable(info.filePath()));
        if (path.endsWith(".png")) {
            // The expected size comes from the folder name: section 3 of
            // share/icons/hicolor/48x48/apps/chronvale.png is "48x48", and the part before the x
            // gives 48, so the picture must be 48 by 48 pixels.
            const int size = path.section('/', 3, 3).section('x', 0, 0).toInt();
            QCOMPARE(QImage(info.filePath()).size(), QSize(size, size));
        }
        if (path.startsWith("bin/"))
            QVERIFY(info.isExecutable());
    }

    void validatorsAcceptTheMetadata_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop entry") << "desktop-file-validate"
                                       << QStringList{m_prefix.filePath("share/applications/chronvale.desktop")};
        // --no-net keeps the validator from checking remote addresses, so the result does not
        // depend on a network connection.
        QTest::newRow("AppStream") << "appstreamcli"
                                   << QStringList{"validate", "--no-net", "--pedantic",
                                                  m_prefix.filePath("share/metainfo/com.keldmark.chronvale.metainfo.xml")};
    }

    void validatorsAcceptTheMetadata()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(program, arguments);
        // Starting is checked apart from finishing, so a validator that is not installed gives a
        // message saying so instead of looking like bad metadata.
        QVERIFY2(check.waitForStarted(10000), qPrintable(program + " is missing: scripts/install-deps.sh installs it"));
        QVERIFY(check.waitForFinished(60000));
        const QString said = QString::fromUtf8(check.readAll());
        QVERIFY2(check.exitCode() == 0, qPrintable(said));
        // desktop-file-validate passes hints and warnings with status 0.
        QVERIFY2(!said.contains("warning:") && !said.contains("error:"), qPrintable(said));
    }

    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        // An empty text in this column or the next means that the stream must be empty, not that
        // it goes unchecked. Standard output is compared from its beginning, while the error text
        // may stand anywhere in the stream.
        QTest::addColumn<QString>("out"); // how the output begins
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QString("chronvale " CHRONVALE_VERSION "\n") << "";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << QString("chronvale " CHRONVALE_VERSION "\n") << "";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: chronvale [--command LETTER]\n" << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: chronvale [--command LETTER]\n" << "";
        QTest::newRow("bad letter") << QStringList{"--command", "x"} << 2 << "" << "Try 'chronvale --help'";
        QTest::newRow("unknown option") << QStringList{"--synch"} << 2 << ""
                                        << "chronvale: unknown option '--synch'\nUsage: chronvale";
        QTest::newRow("unknown option with a value") << QStringList{"--synch", "now"} << 2 << ""
                                                     << "Try 'chronvale --help'";
    }

    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TestHome home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a display and with no platform plugin chosen, a program that set up its user
        // interface first would fail here. Removing QT_QPA_PLATFORM matters as well: an inherited
        // "offscreen" would hide that dependence.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("CHRONVALE_HOME", home.path());
        program.setProcessEnvironment(env);
        program.start(m_prefix.filePath("bin/chronvale"), arguments);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), exitCode);
        const QString said = QString::fromUtf8(program.readAllStandardOutput());
        const QString complained = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(out.isEmpty() ? said.isEmpty() : said.startsWith(out), qPrintable(said));
        QVERIFY2(err.isEmpty() ? complained.isEmpty() : complained.contains(err), qPrintable(complained));
        // Nothing of the user's was made: no store, no seeded files.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Qt's own options may be written with two dashes; they are no unknown option.
    void qtOptionsWithTwoDashesStartTheProgram()
    {
        TestHome home;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CHRONVALE_HOME", home.path());
        // Whatever the program puts in its runtime folder goes into the temporary home and stays
        // apart from the running desktop session.
        env.insert("XDG_RUNTIME_DIR", home.path());
        program.setProcessEnvironment(env);
        program.start(m_prefix.filePath("bin/chronvale"), {"--platform", "offscreen"});
        QVERIFY(program.waitForStarted(10000));
        // Staying alive is the sign of success: with a rejected option the program would exit at
        // once, so reaching the 1.5 second limit is the expected result.
        const bool ended = program.waitForFinished(1500);
        const QString complained = QString::fromUtf8(program.readAllStandardError());
        if (!ended) {
            // The process is stopped and waited for before the check below, which could leave the
            // function early, and before the temporary home is removed.
            program.terminate();
            program.waitForFinished(10000);
        }
        QVERIFY2(!ended, qPrintable(complained));
        QVERIFY2(!complained.contains("unknown option"), qPrintable(complained));
    }

    void installedProgramSeedsAFreshHome()
    {
        const QString shipped = m_prefix.filePath("share/chronvale");
        // A help file only this prefix has, so its copy shows where the seed came from.
        {
            // Opened for appending, so the shipped content remains and only a marker line is
            // added. Since the marker exists nowhere else, finding it in the home proves that the
            // file was copied from this prefix and not from the source or build tree.
            QFile help(shipped + "/chronvale.hlp");
            QVERIFY(help.open(QIODevice::Append));
            help.write("\n; seeded from the installed prefix\n");
        }
        TestHome home;
        const QString log = home.path() + "/events.log";
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CHRONVALE_HOME", home.path());
        env.insert("CHRONVALE_EVENT_LOG", log);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(m_prefix.filePath("bin/chronvale"), {});
        QVERIFY(program.waitForStarted(10000));
        // The log may not exist yet when polling starts; readAll then returns nothing and the wait
        // goes on. Files are compared only after the ready entry, when the seeding is expected to
        // be complete.
        QTRY_VERIFY_WITH_TIMEOUT(readAll(log).contains(" ready"), 20000);

        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        int compared = 0;
        while (it.hasNext()) {
            const QString source = it.next();
            // Cutting off the prefix leaves the leading slash: <shipped>/Event Images/Image49.bmp
            // becomes <home>/Event Images/Image49.bmp, so subfolders must be seeded in the same
            // layout.
            const QString copy = home.path() + source.mid(shipped.size());
            // Needed before the comparison, because readAll gives the same empty result for a
            // missing file as for an empty one.
            QVERIFY2(QFileInfo::exists(copy), qPrintable(copy));
            QCOMPARE(readAll(copy), readAll(source));
            ++compared;
        }
        // A lower limit on the count, as the loop would also pass if the share folder were empty.
        QVERIFY(compared >= 54);
        QVERIFY(readAll(home.path() + "/chronvale.hlp").contains("seeded from the installed prefix"));

        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        // SIGTERM has to lead to an orderly exit with status 0, not just to the end of the
        // process.
        QCOMPARE(program.exitCode(), 0);
    }

private:
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Shared by all the tests in this class and removed from disk when the test object is
    // destroyed.
    QTemporaryDir m_prefix;
};

// The test process itself needs no display: the program runs as a separate process, and QImage
// reads the icons without a GUI application object.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"

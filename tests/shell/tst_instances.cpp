/*
 * Starts the built executable with QProcess in a fresh home folder for each test and judges it by
 * exit codes, output, stored settings and a shared event log. Long-running instances go through
 * start() and startReady(), which hand each QProcess to m_processes so that cleanup() can end it,
 * and events() picks one process's entries out of the log by its pid. The iCalendar commands go
 * through runIcs(), which waits for the end and returns the three results together. Settings an
 * instance reads at start-up have to be written before it is started.
 */
#include "common/Settings.h"
#include "common/SettingsStore.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/mount.h>

// The program as separate processes: the single-instance hand-over, a
// crashed instance, "\InDesign", "--command", the iCalendar commands and an
// orderly end on SIGTERM.
// What each process did is read from the trace it writes when
// CHRONVALE_EVENT_LOG names a file.
class TestInstances : public QObject
{
    Q_OBJECT

private slots:
    // The log lies inside the new home, so a test reads only what its own processes wrote, even if
    // the system hands out a pid again later.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_log = m_home->path() + "/events.log";
    }

    // Ends what a test left running, also when a QVERIFY returned early. The processes go before
    // the home folder, because they still have their store and log in it.
    void cleanup()
    {
        for (QProcess* process : std::as_const(m_processes)) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                // kill() only sends the signal. The wait lets the process really end, so that it
                // does not write into the home folder while that is given up.
                process->waitForFinished(5000);
            }
            delete process;
        }
        m_processes.clear();
        m_home.reset();
    }

    void secondStartHandsOverAndEnds()
    {
        // With the calendar kept shut at the start, an "open Events Calendar" entry seen later can
        // only come from the hand-over.
        WriteSetting("Preferences", "Open Calendar", "No");
        QProcess* first = startReady();
        QVERIFY(first);
        // processId() is 0 once a process has ended, so the pid is kept here for the log lookups
        // that follow.
        const qint64 firstPid = first->processId();
        QVERIFY(!events(firstPid).contains("open Events Calendar"));

        QProcess* second = start({});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The second process may end before the first has acted on what it received, so the log is
        // polled instead of read once.
        QTRY_VERIFY_WITH_TIMEOUT(events(firstPid).contains("open Events Calendar"), 10000);
        QVERIFY(events(firstPid).contains("letter C"));
        // The second one made no window and no tray icon.
        QVERIFY(events(second->processId()).isEmpty());

        // Once more: the window exists now and is brought forward.
        QProcess* third = start({});
        QVERIFY(third->waitForFinished(10000));
        QCOMPARE(third->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(events(firstPid).contains("raise Events Calendar"), 10000);
        QCOMPARE(first->state(), QProcess::Running);
    }

    // The store makes the instance, not the environment: starts with and
    // without a runtime folder, all at once, leave one instance, which gets
    // every letter.
    void startsInOtherEnvironmentsFindTheInstance()
    {
        // Keeps calendar windows out of this test. Only the letters in the log and the number of
        // living processes matter here.
        WriteSetting("Preferences", "Open Calendar", "No");
        const QString runtime = m_home->path() + "/run";
        QVERIFY(QDir().mkpath(runtime));
        // A runtime folder is meant to belong to its user alone, so the one made here gets owner
        // permissions only, like a real one.
        QVERIFY(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QList<QProcess*> starts;
        for (int i = 0; i < 6; ++i)
            starts << start({"--command", "T"}, i % 2 ? runtime : QString());
        // Works out the survivors anew on each call, which the polling below relies on: the QTRY
        // macro evaluates its expression again until it holds or time runs out.
        auto running = [&] {
            QList<QProcess*> alive;
            for (QProcess* process : std::as_const(starts)) {
                if (process->state() != QProcess::NotRunning)
                    alive << process;
            }
            return alive;
        };
        // Odd values of i got the runtime folder, and even ones a null string, which start() turns
        // into no XDG_RUNTIME_DIR. So three starts of each kind compete, and five of the six have
        // to end.
        QTRY_COMPARE_WITH_TIMEOUT(running().size(), 1, 20000);
        // Looks again a little later, so that a last process which was itself about to end is not
        // taken for the surviving instance.
        QTest::qWait(300);
        QCOMPARE(running().size(), 1);
        // The survivor is left out, as it has no exit code yet. The others must report success,
        // because handing a letter over is a normal end.
        for (QProcess* process : std::as_const(starts)) {
            if (process != running().first())
                QCOMPARE(process->exitCode(), 0);
        }
        const qint64 pid = running().first()->processId();
        // Six letters are expected from six starts: the survivor runs its own and receives five. A
        // lower count means a letter was lost in the race, a higher one that it was delivered
        // twice.
        QTRY_COMPARE_WITH_TIMEOUT(events(pid).count("letter T"), 6, 10000);

        // One started later in either environment reaches it too.
        for (const QString& env : {runtime, QString()}) {
            QProcess* later = start({"--command", "L"}, env);
            QVERIFY(later->waitForFinished(10000));
            QCOMPARE(later->exitCode(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(events(pid).count("letter L"), 2, 10000);
    }

    // SIGKILL cannot be caught, so the first instance has no chance to clear away whatever marks
    // it as running. The next start has to notice that its owner is gone and become the instance
    // itself.
    void killedInstanceDoesNotBlockTheNext()
    {
        QProcess* first = startReady();
        QVERIFY(first);
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));

        QProcess* next = startReady();
        QVERIFY(next);
        // No setting was written, so the calendar opens by default. The entry shows a full start
        // and not a hand-over to the dead process.
        QVERIFY(events(next->processId()).contains("open Events Calendar"));
        // And it is the instance the next start finds.
        QProcess* handOver = start({});
        QVERIFY(handOver->waitForFinished(10000));
        QCOMPARE(handOver->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(events(next->processId()).contains("letter C"), 10000);
    }

    void inDesignStartsAnotherInstance()
    {
        QProcess* first = startReady();
        QVERIFY(first);
        // The doubled backslash is C++ escaping; the program receives one backslash followed by
        // the word. startReady() fits here because this process is expected to stay.
        QProcess* second = startReady({"\\InDesign"});
        QVERIFY(second);
        QVERIFY(second->processId() != first->processId());
        // Both have reported "ready" by now. The pause gives either of them time to end after all
        // before the states are compared.
        QTest::qWait(500);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(second->state(), QProcess::Running);
        // A plain start still reaches the first one.
        QProcess* third = start({});
        QVERIFY(third->waitForFinished(10000));
        QTRY_VERIFY_WITH_TIMEOUT(events(first->processId()).contains("letter C"), 10000);
    }

    // The lower-case spelling is not the switch for another instance. It counts as a plain start:
    // the process ends with 0 and the running instance gets the letter C.
    void firstArgumentIsComparedExactly()
    {
        QProcess* first = startReady();
        QVERIFY(first);
        QProcess* second = start({"\\indesign"});
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(events(first->processId()).contains("letter C"), 10000);
    }

    void commandLetterFromTheShell()
    {
        // Nothing running: the program starts and runs the letter.
        QProcess* first = startReady({"--command", "T"});
        QVERIFY(first);
        // startReady() returns at "ready", and the letter may be logged after that, so it is
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT(events(first->processId()).contains("letter T"), 10000);

        QProcess* sender = start({"--command", "L"});
        QVERIFY(sender->waitForFinished(10000));
        QCOMPARE(sender->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(events(first->processId()).contains("letter L"), 10000);

        // Not a command letter: refused, nothing sent.
        QProcess* wrong = start({"--command", "c"});
        QVERIFY(wrong->waitForFinished(10000));
        // Status 2 stands for a wrong command line, here and for an export without a file name,
        // while 1 is a command that was understood and failed.
        QCOMPARE(wrong->exitCode(), 2);
        // The list lookup is case-sensitive, so both spellings are checked: the letter must
        // neither be passed on as typed nor be raised to a capital and run as the calendar
        // command.
        QVERIFY(!events(first->processId()).contains("letter c"));
        QVERIFY(!events(first->processId()).contains("letter C"));
    }

    // Left to its default action, SIGTERM would end the process as a crash exit. A normal exit
    // with code 0 therefore shows that the program took the signal and left by its own route.
    void terminationRunsTheCloseStepsFirst()
    {
        QProcess* first = startReady();
        QVERIFY(first);
        const qint64 pid = first->processId();
        QVERIFY(events(pid).contains("open Events Calendar"));
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        const QStringList seen = events(pid);
        QVERIFY2(seen.contains("closed Events Calendar"), qPrintable(seen.join(", ")));
        // indexOf() gives -1 for an entry that is missing. With the close entry at 3 and no "end"
        // at all the test reads 3 < -1 and fails, so this line also proves that "end" was logged.
        QVERIFY(seen.indexOf("closed Events Calendar") < seen.indexOf("end"));
    }

    // The iCalendar commands work against the store beside a running
    // instance, print their summary and fail with a status.
    void icsCommandsBesideARunningInstance()
    {
        WriteSetting("Preferences", "Open Calendar", "No");
        // An event is stored under its day, with the time as the name and the description as the
        // value. Neither month, day nor hour is padded with zeros.
        WriteSetting("Events\\1/14/2003\\Events", "9:05 AM", "Dentist");
        QProcess* first = startReady();
        QVERIFY(first);
        const QString exported = m_home->path() + "/out.ics";
        QStringList out = runIcs({"--export-ics", exported});
        // Comparing the whole list pins the exit code, the exact summary and an empty error output
        // at once. The outer parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        QCOMPARE(out, (QStringList{"0", "Exported 1 event and 0 holidays to " + exported + ".\n", ""}));
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("SUMMARY:Dentist\r\n"));

        const QString in = m_home->path() + "/in.ics";
        QFile input(in);
        QVERIFY(input.open(QIODevice::WriteOnly));
        input.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:1@x\r\n"
                    "DTSTAMP:20030101T000000Z\r\nDTSTART:20030115T183000\r\nSUMMARY:Choir\r\nEND:VEVENT\r\n"
                    "END:VCALENDAR\r\n");
        // Closing writes out what QFile still buffers. Without it the import could find an empty
        // or partial file.
        input.close();
        out = runIcs({"--import-ics", in});
        QCOMPARE(out, (QStringList{"0", "Imported 1 event and 0 holidays from " + in + ".\n", ""}));
        // The start time 20030115T183000 carries no zone mark and so is plain local time: it lands
        // on 1/15/2003 at 6:30 PM. The value is read in the test's own process, so the import has
        // reached the shared store.
        QCOMPARE(ReadSetting("Events\\1/15/2003\\Events", "6:30 PM"), "Choir");

        out = runIcs({"--import-ics", m_home->path() + "/missing.ics"});
        QCOMPARE(out.at(0), "1");
        QCOMPARE(out.at(1), "");
        QVERIFY2(out.at(2).startsWith("chronvale: " + m_home->path() + "/missing.ics could not be opened"),
                 qPrintable(out.at(2)));
        QCOMPARE(runIcs({"--export-ics"}).at(0), "2");
        QCOMPARE(first->state(), QProcess::Running);
    }

    // An import into a store that would keep nothing, and an export of a
    // store found damaged, fail with a reason and leave files as they were.
    void icsCommandsThatWouldLoseDataFail()
    {
        const QString in = m_home->path() + "/in.ics";
        QVERIFY(writeFile(in, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:1@x\r\n"
                              "DTSTART:20030115T183000\r\nSUMMARY:Choir\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        // A store folder that cannot be made leaves a store in memory.
        const QString blocked = m_home->path() + "/blocked";
        // An ordinary file takes the place of the home folder, so no folder can be made there and
        // no settings.db inside it, whatever rights the user has.
        QVERIFY(writeFile(blocked, "a file, not a folder"));
        QStringList out = runIcs({"--import-ics", in}, blocked);
        // Only the exit code and the empty standard output are compared exactly; the error text is
        // checked in pieces below.
        QCOMPARE(out.mid(0, 2), (QStringList{"1", ""}));
        QVERIFY2(out.at(2).contains("chronvale: the settings store " + blocked + "/settings.db cannot be written"),
                 qPrintable(out.at(2)));
        QVERIFY2(out.at(2).endsWith("; nothing was done.\n"), qPrintable(out.at(2)));

        // Damage past the store's first page, found while the calendar is read.
        for (int i = 0; i < 50; ++i)
            WriteSetting(QString("Events\\1/%1/2003\\Events").arg(i % 28 + 1), QString("%1:00 AM").arg(i % 12 + 1),
                         "Standup");
        // The loop above makes the store grow past one page. Days repeat after 28 steps and hours
        // after 12, so a pair would repeat only after 84; i = 0 gives 1/1 at 1:00 AM and i = 28
        // gives 1/1 at 5:00 AM. All 50 entries are therefore distinct.
        const QString store = SettingsStore::instance().fileName();
        SettingsStore::resetInstance();
        {
            QFile f(store);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Guards the premise of the test: a store of a single page would have nothing behind
            // byte 4096 to damage.
            QVERIFY(f.size() > 4096);
            f.seek(4096);
            // Fills from byte 4096 to the end and keeps the length. In a store of 20480 bytes that
            // replaces 16384, while the first page stays readable, so the store still opens and
            // the damage shows up only on reading further.
            f.write(QByteArray(f.size() - 4096, '\x5a'));
        }
        const QString backup = m_home->path() + "/backup.ics";
        QVERIFY(writeFile(backup, "last night's calendar"));
        out = runIcs({"--export-ics", backup});
        QCOMPARE(out.mid(0, 2), (QStringList{"1", ""}));
        // endsWith() allows other lines in front, such as the notice about the moved store that is
        // looked for next.
        QVERIFY2(out.at(2).endsWith("chronvale: " + backup + " was not written: the settings store could not be read "
                                    "whole (it is damaged). A file of that name is left as it was.\n"),
                 qPrintable(out.at(2)));
        QVERIFY2(out.at(2).contains("has been moved to " + store + ".damaged-"), qPrintable(out.at(2)));
        QCOMPARE(readFile(backup), QByteArray("last night's calendar"));

        // Damage in the first page: the store is moved aside at the start,
        // and the new one is empty.
        {
            // ReadWrite does not cut the file short, so only its first 4096 bytes are replaced and
            // anything behind them stays.
            QFile f(store);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(4096, '\x5a'));
        }
        out = runIcs({"--export-ics", backup});
        QCOMPARE(out.mid(0, 2), (QStringList{"1", ""}));
        QVERIFY2(out.at(2).endsWith("chronvale: " + backup + " was not written.\n"), qPrintable(out.at(2)));
        QCOMPARE(readFile(backup), QByteArray("last night's calendar"));
    }

    // The program's home on a small file system that fills up: the export
    // keeps the last backup whole and says why, the store stays in place,
    // an import is refused. Where this user may mount one.
    void icsCommandsOnAFullDisk()
    {
        const QString home = m_home->path() + "/disk";
        QVERIFY(QDir().mkpath(home));
        const QByteArray native = QFile::encodeName(home);
        // Mounting normally needs special rights, so a refusal skips the test instead of failing
        // it. The limit of 2 MB lets the disk be filled quickly.
        if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=2m") != 0)
            QSKIP("cannot mount a tmpfs here");
        // Set up only after the mount has succeeded, and run on each way out of the test,
        // including a failed QVERIFY. That is before cleanup() gives up the home around the mount.
        // MNT_DETACH takes the mount away even if something still holds a file open in it.
        auto unmount = qScopeGuard([&] { ::umount2(native.constData(), MNT_DETACH); });
        const QString in = home + "/in.ics";
        QVERIFY(writeFile(in, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:1@x\r\n"
                              "DTSTART:20030115T183000\r\nSUMMARY:Choir\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        QCOMPARE(runIcs({"--import-ics", in}, home).at(0), "0");
        const QString backup = home + "/backup.ics";
        QCOMPARE(runIcs({"--export-ics", backup}, home).at(0), "0");
        // Keeps the bytes of a good export, to show later that the failed one left the backup
        // exactly as it was. The next line makes sure they are not empty.
        const QByteArray old = readFile(backup);
        QVERIFY(old.contains("SUMMARY:Choir"));
        {
            QFile filler(home + "/filler");
            // Unbuffered, so each write() reports at once whether the disk took the bytes. With a
            // buffer the loops below would notice the full disk late.
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) { }
            // The block loop stops at the first block that does not fit whole. Single bytes then
            // use up any room left, so that not even a small write can succeed.
            while (filler.write("f", 1) == 1) { }
        }

        QStringList out = runIcs({"--export-ics", backup}, home);
        QCOMPARE(out.mid(0, 2), (QStringList{"1", ""}));
        QVERIFY2(out.at(2).contains(backup + " could not be written: the disk is full"), qPrintable(out.at(2)));
        QCOMPARE(readFile(backup), old);

        out = runIcs({"--import-ics", in}, home);
        QCOMPARE(out.mid(0, 2), (QStringList{"1", ""}));
        QVERIFY2(out.at(2).contains("cannot be written: the disk is full; nothing was done"), qPrintable(out.at(2)));
        // A full disk must not be mistaken for a broken store. Otherwise the good store would be
        // moved aside and the user would seem to have lost the calendar.
        QVERIFY(!out.at(2).contains("damaged"));
        QVERIFY(QDir(home).entryList({"*damaged*"}, QDir::Files).isEmpty());

        // With room again the store is the one it was.
        QFile::remove(home + "/filler");
        // The export reads the event imported before the disk filled up, so neither of the two
        // refused commands harmed the store.
        out = runIcs({"--export-ics", backup}, home);
        QCOMPARE(out.at(0), "0");
        QVERIFY(readFile(backup).contains("SUMMARY:Choir"));
    }

private:
    // Replaces any file of that name. False if it cannot be opened or does not take all the bytes,
    // so callers wrap it in QVERIFY.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A file that cannot be read gives the same empty result as an empty one. Callers therefore
    // compare with text they know is not empty.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs one iCalendar command to its end: exit code, standard output, standard error.
    QStringList runIcs(const QStringList& arguments, const QString& home = {})
    {
        // Local and not in m_processes, because the command is expected to end by itself before
        // this returns.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CHRONVALE_HOME", home.isEmpty() ? m_home->path() : home);
        env.insert("LC_ALL", "en_US.UTF-8");
        process.setProcessEnvironment(env);
        process.start(CHRONVALE_EXECUTABLE, arguments);
        // On a timeout the list has one entry, which matches none of the three-part results the
        // tests expect.
        if (!process.waitForFinished(30000))
            return {"timed out"};
        return {QString::number(process.exitCode()), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    // runtime: XDG_RUNTIME_DIR for the process; null leaves it out.
    QProcess* start(const QStringList& arguments, const std::optional<QString>& runtime = std::nullopt)
    {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Three cases: no argument leaves the variable as the test inherited it, a null string
        // removes it, and any other string sets it.
        if (runtime) {
            env.remove("XDG_RUNTIME_DIR");
            if (!runtime->isNull())
                env.insert("XDG_RUNTIME_DIR", *runtime);
        }
        env.insert("CHRONVALE_HOME", m_home->path());
        env.insert("CHRONVALE_EVENT_LOG", m_log);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", "en_US.UTF-8");
        process->setProcessEnvironment(env);
        // Errors of the program appear among the test's own messages, which helps when a start
        // fails, while its standard output is thrown away.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(CHRONVALE_EXECUTABLE, arguments);
        // From here on cleanup() owns the process. Callers get a borrowed pointer and must not
        // delete it.
        m_processes << process;
        process->waitForStarted(10000);
        return process;
    }

    // Starts an instance and waits until its event loop runs.
    QProcess* startReady(const QStringList& arguments = {}, const std::optional<QString>& runtime = std::nullopt)
    {
        QProcess* process = start(arguments, runtime);
        // Read once, while the process runs: after its end processId() is 0, and the warning below
        // could no longer find its entries.
        const qint64 pid = process->processId();
        QElapsedTimer waited;
        waited.start();
        while (!events(pid).contains("ready")) {
            // Gives up when the process has ended or after 20 seconds. The null result is for the
            // caller's QVERIFY; a process that is meant to hand over and end belongs in start()
            // instead.
            if (process->state() == QProcess::NotRunning || waited.elapsed() > 20000) {
                qWarning("chronvale %s did not start: %s", qPrintable(arguments.join(' ')),
                         qPrintable(events(pid).join(", ")));
                return nullptr;
            }
            // Waits with the event loop running, so that QProcess learns of an early end and
            // state() changes.
            QTest::qWait(20);
        }
        return process;
    }

    // The events one process logged, in order.
    QStringList events(qint64 pid) const
    {
        QFile file(m_log);
        QStringList seen;
        // Until some process has written its first entry there may be no file, which counts as no
        // events.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return seen;
        // The blank belongs to the prefix; without it pid 12 would also collect the entries of
        // 123.
        const QByteArray prefix = QByteArray::number(pid) + ' ';
        while (!file.atEnd()) {
            // For "4711 250 letter C" and pid 4711 the prefix is 5 long, the next blank is at 8,
            // and the text from 9 on is "letter C". Blanks inside the event itself are kept.
            const QByteArray line = file.readLine().trimmed();
            if (!line.startsWith(prefix))
                continue;
            // "<pid> <msecs> <event>"
            seen << QString::fromUtf8(line.mid(line.indexOf(' ', prefix.size()) + 1));
        }
        return seen;
    }

    std::unique_ptr<TestHome> m_home;
    QString m_log;
    // Owns the processes made by start() until cleanup() deletes them.
    QList<QProcess*> m_processes;
};

// The test itself needs an event loop for its waits but no windows; those belong to the processes
// it starts, which run on the offscreen platform.
QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"

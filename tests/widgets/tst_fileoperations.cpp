/*
 * Runs RunShellFileOperation() on a small tree of real files and checks its result, the messages
 * shown and what is then on disk. init() builds the tree afresh for each test; a test queues its
 * answers before the call, because the question comes up while the call runs, and reads the
 * recorded messages afterwards. Some tests take permissions away to force a failure. They run the
 * operation under HonouredFilePermissions, are skipped where the user is not bound by permissions,
 * and give the permissions back afterwards.
 */
#include "support/FilePermissions.h"
#include "support/TestEnvironment.h"
#include "widgets/Unt_common.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// A folder with "a", "b" and "a;b" side by side: a path with ";" must never
// be taken for two paths.
class TestFileOperations : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Taken anew for each test, from the environment just made; cleanup() destroys that
        // environment, so the pointer must not be used after it.
        m_services = &m_env.emplace().services();
        m_root = m_env->path() + "/work";
        QVERIFY(QDir().mkpath(m_root + "/a/inner"));
        QVERIFY(QDir().mkpath(m_root + "/b"));
        QVERIFY(QDir().mkpath(m_root + "/a;b/deep/er"));
        QVERIFY(QDir().mkpath(m_root + "/dest"));
        // write() creates no folders, so the mkpath() calls above have to come first.
        write("a/one.txt", "one");
        write("a/inner/.hidden", "hidden");
        write("b/two.txt", "two");
        write("a;b/deep/er/three.txt", "three");
        write("file;x.lst", "list");
    }
    void cleanup() { m_env.reset(); }

    void deleteAsksFirstAndKeepsTheNeighbours()
    {
        m_services->answers << MsgButton::Yes;
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Delete, {path("a;b")}, 0));
        // One question covers the whole folder; the nested entries are not asked about one by one.
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->messages[0].icon, MsgIcon::Question);
        QCOMPARE(m_services->messages[0].buttons, MsgButtons::YesNo);
        QVERIFY(m_services->messages[0].text.contains("permanently delete"));
        QVERIFY(m_services->messages[0].text.contains("'a;b'"));
        QVERIFY(!exists("a;b"));
        QVERIFY(exists("a/one.txt"));
        QVERIFY(exists("b/two.txt"));
    }

    void declinedDeleteChangesNothing()
    {
        m_services->answers << MsgButton::No;
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Delete, {path("a"), path("file;x.lst")}, 0));
        // Several items are given by number, where a single one is named in quotes.
        QVERIFY(m_services->lastMessage().contains("these 2 items"));
        QVERIFY(exists("a/inner/.hidden"));
        QVERIFY(exists("file;x.lst"));
    }

    void deleteSeveralWithHiddenFiles()
    {
        m_services->answers << MsgButton::Yes;
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Delete, {path("a"), path("file;x.lst")}, 0));
        // A folder can only be removed once it is empty, so this also shows that inner/.hidden was
        // found and deleted.
        QVERIFY(!exists("a"));
        QVERIFY(!exists("file;x.lst"));
        QVERIFY(exists("a;b"));
    }

    void deleteOfAMissingPathFails()
    {
        m_services->answers << MsgButton::Yes;
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Delete, {path("gone")}, 0));
        // Only the last message is compared, so the test holds whether or not a question came
        // before the warning.
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
    }

    void deleteRemovesALinkNotItsTarget()
    {
        // The link inside "a" points to the folder "b". A delete that followed it would take
        // two.txt along.
        QVERIFY(QFile::link(path("b"), path("a/link-to-b")));
        m_services->answers << MsgButton::Yes;
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Delete, {path("a")}, 0));
        QVERIFY(!exists("a"));
        QVERIFY(exists("b/two.txt"));
    }

    void moveIntoAFolder()
    {
        // Two sources and one existing folder as target: both go into it under their own names.
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Move, {path("a;b"), path("file;x.lst")}, 0,
                                      {path("dest")}));
        QVERIFY(exists("dest/a;b/deep/er/three.txt"));
        QVERIFY(exists("dest/file;x.lst"));
        QVERIFY(!exists("a;b"));
        // These are the two folders that "a;b" would name if it were split at the semicolon.
        QVERIFY(exists("a") && exists("b"));
        QVERIFY(m_services->messages.isEmpty());
    }

    void copyOneTargetPerSource()
    {
        // With as many targets as sources they are paired by position, and each target is the full
        // new path: "b/two.txt" becomes "dest/2.txt".
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Copy, {path("a"), path("b/two.txt")}, 0,
                                      {path("dest/a copy"), path("dest/2.txt")}));
        QCOMPARE(read("dest/a copy/one.txt"), QByteArray("one"));
        QCOMPARE(read("dest/a copy/inner/.hidden"), QByteArray("hidden"));
        QCOMPARE(read("dest/2.txt"), QByteArray("two"));
        QVERIFY(exists("a/one.txt"));
    }

    void singleSourceToANewPath()
    {
        // "dest/c" does not exist yet, so it is the copy's new name, and the content lands
        // directly below it, not in "dest/c/a;b".
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Copy, {path("a;b")}, 0, {path("dest/c")}));
        QVERIFY(exists("dest/c/deep/er/three.txt"));
    }

    void existingTargetAsksToReplace_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("replace");
        QTest::newRow("copy, replace") << int(ShellOperation::Copy) << true;
        QTest::newRow("copy, keep") << int(ShellOperation::Copy) << false;
        QTest::newRow("move, replace") << int(ShellOperation::Move) << true;
        QTest::newRow("move, keep") << int(ShellOperation::Move) << false;
    }
    void existingTargetAsksToReplace()
    {
        QFETCH(int, operation);
        QFETCH(bool, replace);
        const auto op = ShellOperation(operation);
        write("dest/one.txt", "old");
        m_services->answers << (replace ? MsgButton::Yes : MsgButton::No);
        // Declining makes the call return false, so the result equals the replace column.
        QCOMPARE(RunShellFileOperation(nullptr, op, {path("a/one.txt")}, 0, {path("dest")}), replace);
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->messages[0].icon, MsgIcon::Question);
        QCOMPARE(read("dest/one.txt"), QByteArray(replace ? "one" : "old"));
        // The source is gone in one row only, "move, replace"; a declined move leaves it where it
        // was.
        QCOMPARE(exists("a/one.txt"), !(replace && op == ShellOperation::Move));
        // Hidden files are listed too, since a name used for setting the old item aside can start
        // with a dot.
        QCOMPARE(QDir(path("dest")).entryList(QDir::Files | QDir::Hidden), QStringList{"one.txt"}); // no leftovers
    }

    void replacingAFolderReplacesItWhole()
    {
        QVERIFY(QDir().mkpath(path("dest/a")));
        // Only the old folder has this file, so it would survive if the two folders were merged.
        write("dest/a/stale.txt", "stale");
        m_services->answers << MsgButton::Yes;
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Copy, {path("a")}, 0, {path("dest")}));
        QVERIFY(exists("dest/a/one.txt"));
        QVERIFY(!exists("dest/a/stale.txt"));
    }

    // The old folder holds an entry that cannot be deleted: the new one still
    // takes its place whole, and what is left of the old one is named.
    void replacingAroundAnUndeletableEntry_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("copy") << int(ShellOperation::Copy);
        QTest::newRow("move") << int(ShellOperation::Move);
    }
    void replacingAroundAnUndeletableEntry()
    {
        QFETCH(int, operation);
        const auto op = ShellOperation(operation);
        QVERIFY(QDir().mkpath(path("dest/a/locked")));
        write("dest/a/stale.txt", "stale");
        write("dest/a/locked/kept.txt", "kept");
        // Without write permission on "locked", kept.txt cannot be deleted, and so "locked" cannot
        // be removed either.
        QVERIFY(QFile::setPermissions(path("dest/a/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        m_services->answers << MsgButton::Yes;
        bool ok = false;
        {
            HonouredFilePermissions honoured;
            if (!honoured.active())
                QSKIP("this user deletes entries in read-only folders");
            ok = RunShellFileOperation(nullptr, op, {path("a")}, 0, {path("dest")});
        }
        // The replacement itself worked, so the call succeeds even though it ends with a warning
        // about the remains.
        QVERIFY(ok);
        QCOMPARE(read("dest/a/one.txt"), QByteArray("one"));
        QVERIFY(exists("dest/a/inner/.hidden"));
        QVERIFY(!exists("dest/a/stale.txt") && !exists("dest/a/locked"));
        QCOMPARE(exists("a"), op == ShellOperation::Copy);
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        // The old folder was set aside under a hidden name next to the new one; the message gives
        // the path of the entry left in it.
        QVERIFY(m_services->lastMessage().contains(path("dest/.a.chronvale-old/locked/kept.txt")));
        QVERIFY(exists("dest/.a.chronvale-old/locked/kept.txt"));
        // Gives write permission back, so that kept.txt and its folder can be deleted again.
        QFile::setPermissions(path("dest/.a.chronvale-old/locked"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // When the new item cannot be put in place, the old one stays whole.
    void failedReplaceKeepsTheOldItem_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("copy") << int(ShellOperation::Copy);
        QTest::newRow("move") << int(ShellOperation::Move);
    }
    void failedReplaceKeepsTheOldItem()
    {
        QFETCH(int, operation);
        const auto op = ShellOperation(operation);
        QVERIFY(QDir().mkpath(path("dest/a/old")));
        write("dest/a/old/stale.txt", "stale");
        // A pipe is not copied, and a read-only folder cannot be renamed into
        // another folder: the move falls back to a copy, and both break off.
        QVERIFY(mkfifo(QFile::encodeName(path("a/inner/pipe")).constData(), 0600) == 0);
        QVERIFY(QFile::setPermissions(path("a"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        m_services->answers << MsgButton::Yes;
        // Starts as true, so the check for failure below can only pass if the operation ran and
        // returned false.
        bool ok = true;
        {
            HonouredFilePermissions honoured;
            if (!honoured.active())
                QSKIP("this user moves folders out of read-only folders");
            ok = RunShellFileOperation(nullptr, op, {path("a")}, 0, {path("dest")});
        }
        // Done before the checks, because a failing QVERIFY or QCOMPARE leaves the function at
        // once and would skip it.
        QFile::setPermissions(path("a"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!ok);
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        QCOMPARE(read("dest/a/old/stale.txt"), QByteArray("stale"));
        QVERIFY(!exists("dest/a/one.txt"));
        // Just the old "a" may be there: no half-made copy and no hidden name left from the
        // attempt.
        QCOMPARE(QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"a"});
        // Holds for the move as well: the source may only go once its copy is complete.
        QVERIFY(exists("a/one.txt"));
    }

    void moveIntoItselfFails()
    {
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Move, {path("a")}, 0, {path("a/inner")}));
        // The single message is the warning, so the move is refused without asking anything first.
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->messages[0].icon, MsgIcon::Warning);
        QVERIFY(exists("a/inner/.hidden"));
        // "a;b" is not inside "a" even though its name starts with it.
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Move, {path("a")}, 0, {path("a;b")}));
        QVERIFY(exists("a;b/a/one.txt"));
    }

    void moveOntoItsOwnPlaceIsDone()
    {
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Move, {path("b")}, 0, {m_root}));
        QVERIFY(exists("b/two.txt"));
        // The target folder is the one "b" already lies in, so its new path would be its own. A
        // move has nothing left to do and succeeds, but a copy onto itself fails.
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Copy, {path("b")}, 0, {m_root}));
        QVERIFY(exists("b/two.txt"));
    }

    void failedMoveIsReported()
    {
        // Into a folder below a file.
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Move, {path("b")}, 0, {path("file;x.lst/b")}));
        // "file;x.lst" is a plain file, so no folder can be made or entered below that path.
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        QVERIFY(exists("b/two.txt"));
    }

    void moveIntoAReadOnlyFolderFails()
    {
        // Adding an entry to a folder needs write permission on it; reading and entering stay
        // allowed.
        QVERIFY(QFile::setPermissions(path("dest"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        bool ok = true;
        {
            HonouredFilePermissions honoured;
            if (!honoured.active())
                QSKIP("this user writes into read-only folders");
            ok = RunShellFileOperation(nullptr, ShellOperation::Move, {path("b")}, 0, {path("dest")});
        }
        // Comes before the checks, which would leave the function on a failure with "dest" still
        // read-only.
        QFile::setPermissions(path("dest"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(!ok);
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        QVERIFY(exists("b/two.txt"));
    }

    void failedCopyLeavesNothingBehind()
    {
        // A pipe is not copied (reading it would block): the copy breaks off half way.
        QVERIFY(mkfifo(QFile::encodeName(path("a/inner/pipe")).constData(), 0600) == 0);
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Copy, {path("a")}, 0, {path("dest")}));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        // The part of "a" copied before the pipe was reached must be removed again, including the
        // folder itself.
        QVERIFY(!exists("dest/a"));
        QVERIFY(exists("a/one.txt"));
    }

    void unreadableFileFailsTheCopy()
    {
        write("a/inner/unreadable.txt", "secret");
        // Write permission alone: the file can be seen in its folder, but opening it for reading
        // is refused.
        QVERIFY(QFile::setPermissions(path("a/inner/unreadable.txt"), QFileDevice::WriteOwner));
        bool ok = true;
        {
            HonouredFilePermissions honoured;
            // Trying to open the file backs up the guard's answer: if that works, the copy would
            // have no reason to fail.
            if (!honoured.active() || QFile(path("a/inner/unreadable.txt")).open(QIODevice::ReadOnly))
                QSKIP("this user reads files without read permission");
            ok = RunShellFileOperation(nullptr, ShellOperation::Copy, {path("a")}, 0, {path("dest")});
        }
        QVERIFY(!ok);
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
        // One unreadable file fails the whole copy, and what was already copied is taken away.
        QVERIFY(!exists("dest/a"));
        QVERIFY(exists("a/one.txt"));
    }

    void missingSourceFails()
    {
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Move, {path("gone")}, 0, {path("dest")}));
        QCOMPARE(m_services->messages.last().icon, MsgIcon::Warning);
    }

    void mismatchedTargetsFail()
    {
        // Three sources and two targets fit neither form, one folder for all or one target for
        // each.
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Copy, {path("a"), path("b"), path("a;b")}, 0,
                                       {path("dest/x"), path("dest/y")}));
        // Refused before any work starts: "a" could have been paired with "dest/x", yet it was not
        // copied.
        QVERIFY(!exists("dest/x"));
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Copy, {path("a")}, 0, {}));
    }

    void rename()
    {
        // The new name is given without a folder and is taken to be in the source's own, so the
        // result is "c;d" directly below m_root.
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Rename, {path("a;b")}, 0, {"c;d"}));
        QVERIFY(exists("c;d/deep/er/three.txt"));
        QVERIFY(!exists("a;b"));
        // Onto an existing name: refused, both kept.
        QVERIFY(!RunShellFileOperation(nullptr, ShellOperation::Rename, {path("a")}, 0, {path("b")}));
        // A move onto the existing folder "b" would have put "a" inside it; a rename never enters
        // the target.
        QVERIFY(exists("a/one.txt") && exists("b/two.txt"));
    }

    void noConfirmationFlagSkipsTheQuestion()
    {
        // The flag takes the place of the 0 passed elsewhere. No answer is queued, as no question
        // may come up, though "b" is not empty.
        QVERIFY(RunShellFileOperation(nullptr, ShellOperation::Delete, {path("b")}, ShellNoConfirmation));
        QVERIFY(m_services->messages.isEmpty());
        QVERIFY(!exists("b"));
    }

private:
    QString path(const QString& rel) const { return m_root + "/" + rel; }
    // Follows links, so a link whose target is gone counts as missing.
    bool exists(const QString& rel) const { return QFileInfo::exists(path(rel)); }
    // Replaces the content of an existing file; the folder must already be there. A failed open
    // marks the test as failed but only leaves this helper, not the test that called it.
    void write(const QString& rel, const QByteArray& text)
    {
        QFile f(path(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Gives an empty array when the file cannot be opened, so a missing file fails a comparison
    // with expected text instead of stopping the test here.
    QByteArray read(const QString& rel) const
    {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::optional<TestEnvironment> m_env;
    // Points into what m_env holds and is not owned here; valid from init() to cleanup().
    TestServices* m_services = nullptr;
    QString m_root;
};

QTEST_MAIN(TestFileOperations)
#include "tst_fileoperations.moc"

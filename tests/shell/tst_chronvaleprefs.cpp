/*
 * Drives the real preferences dialog through its widgets and compares what it shows with the
 * settings store. A test may write settings first, opens the dialog, changes something, closes it
 * and then reads the settings back. Closing also deletes the dialog, so tests that close it hold
 * it in a QPointer and wait for that to become null. The tray choice and the log-in box take
 * effect at the click, while the start-up rows are written on closing, and only where they differ
 * from what was first shown. Each test gets its own environment, so nothing stored carries over to
 * the next.
 */
#include "alarms/Unt_alarms.h"
#include "common/Settings.h"
#include "shell/Autostart.h"
#include "shell/Unt_chronvaleprefs.h"
#include "shell/Unt_main.h"
#include "sync/Unt_syncpage.h"
#include "support/FilePermissions.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Gives the check states in list order: Events Calendar, Alarm Manager, Task Lists. The widget is
// found by its object name, so renaming it in the dialog breaks this lookup.
QList<bool> checkedRows(Tfrm_ChronvalePrefs* dialog)
{
    auto* list = dialog->findChild<QTreeWidget*>("ListView1");
    QList<bool> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << (list->topLevelItem(i)->checkState(0) == Qt::Checked);
    return rows;
}

// Sets the first rows.size() rows and leaves any later ones alone. The list must not be longer
// than the tree, since there is no item to set beyond its end.
void setRows(Tfrm_ChronvalePrefs* dialog, const QList<bool>& rows)
{
    auto* list = dialog->findChild<QTreeWidget*>("ListView1");
    for (int i = 0; i < rows.size(); ++i)
        list->topLevelItem(i)->setCheckState(0, rows[i] ? Qt::Checked : Qt::Unchecked);
}

// The order matches the rows of the tree, so position 0 here belongs to row 0 there. An empty
// string means that nothing is stored, which is different from a stored "No".
QStringList storedRows()
{
    return {ReadSetting("Preferences", "Open Calendar"), ReadSetting("Preferences", "Open Alarm Manager"),
            ReadSetting("Preferences", "Open Task Lists")};
}

} // namespace

class TestChronvalePrefs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and before each data row. The services pointer is taken again every
    // time because emplace builds another environment.
    void init() { m_services = &m_env.emplace().services(); }

    void cleanup()
    {
        // A failed check returns from its test early and can leave the dialog open, so it is
        // deleted here, while its environment still exists. This relies on the global being null
        // once a dialog has gone, as after the tests that close or delete it themselves.
        delete frm_ChronvalePrefs;
        TClass_Chronvale::setTrayAvailableProbe({}); // also when a test stopped half way
        m_env.reset();
    }

    void firstRunShowsTheDefaults()
    {
        auto* dialog = open();
        QCOMPARE(dialog->windowTitle(), QString("Chronvale Preferences"));
        // The design size, grown with the font.
        QVERIFY(dialog->width() >= 301 && dialog->height() >= 351);
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
        auto* combo = dialog->findChild<QComboBox*>("ComboBox1");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QString("Events Calendar"));
        auto* list = dialog->findChild<QTreeWidget*>("ListView1");
        QCOMPARE(list->headerItem()->text(0), QString("Windows"));
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Events Calendar"));
        QCOMPARE(list->topLevelItem(1)->text(0), QString("Alarm Manager"));
        QCOMPARE(list->topLevelItem(2)->text(0), QString("Task Lists"));
        // With nothing stored, only the calendar counts as switched on.
        QCOMPARE(checkedRows(dialog), (QList<bool>{true, false, false}));
    }

    // Nothing the user left alone reaches the store, not even the defaults shown.
    void closingAtOnceWritesNothing()
    {
        QPointer<Tfrm_ChronvalePrefs> dialog = open();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btn_Close"), Qt::LeftButton);
        // The deletion may come only after the click has returned, so this runs the event loop
        // until the pointer is null.
        QTRY_VERIFY(!dialog);
        QCOMPARE(storedRows(), (QStringList{"", "", ""}));
        QCOMPARE(ReadSetting("Preferences", "Tray Double Click"), QString());
        QCOMPARE(ReadSetting("Preferences", "Time Server"), QString());
        QCOMPARE(ReadSetting("Preferences", "Alternate Time Server"), QString());
        // The second opening finds the store still empty and so shows the same defaults again.
        dialog = open();
        QCOMPARE(checkedRows(dialog), (QList<bool>{true, false, false}));
    }

    // Flags are in the order of storedRows. An index the combo does not have, such as 7 or -1 with
    // three entries, must select nothing (-1) rather than fall back to the first entry.
    void showingReadsTheStore_data()
    {
        QTest::addColumn<QString>("trayDoubleClick");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("comboIndex");
        QTest::addColumn<QList<bool>>("rows");
        QTest::newRow("all on") << "1" << QStringList{"Yes", "Yes", "Yes"} << 1 << QList<bool>{true, true, true};
        QTest::newRow("all off") << "2" << QStringList{"No", "No", "No"} << 2 << QList<bool>{false, false, false};
        QTest::newRow("out of range") << "7" << QStringList{"", "", ""} << -1 << QList<bool>{true, false, false};
        QTest::newRow("negative") << "-1" << QStringList{"", "", ""} << -1 << QList<bool>{true, false, false};
        // Only "Yes" and "No" count, in exactly that case. Here "no" leaves the calendar at its
        // default of checked, and "yes" and "YES" leave the other two at unchecked.
        QTest::newRow("exact texts only") << "0" << QStringList{"no", "yes", "YES"} << 0
                                          << QList<bool>{true, false, false};
    }

    void showingReadsTheStore()
    {
        QFETCH(QString, trayDoubleClick);
        QFETCH(QStringList, flags);
        QFETCH(int, comboIndex);
        QFETCH(QList<bool>, rows);
        // The settings must be in place before open(), because the dialog takes its rows from the
        // store when it is made or shown.
        WriteSetting("Preferences", "Tray Double Click", trayDoubleClick);
        WriteSetting("Preferences", "Open Calendar", flags[0]);
        WriteSetting("Preferences", "Open Alarm Manager", flags[1]);
        WriteSetting("Preferences", "Open Task Lists", flags[2]);
        auto* dialog = open();
        QCOMPARE(dialog->findChild<QComboBox*>("ComboBox1")->currentIndex(), comboIndex);
        QCOMPARE(checkedRows(dialog), rows);
    }

    void trayChoiceIsStoredAtOnce()
    {
        auto* dialog = open();
        auto* combo = dialog->findChild<QComboBox*>("ComboBox1");
        combo->setFocus();
        // The key moves the closed combo from entry 0 to entry 1, and the index is what gets
        // stored, without any closing.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(ReadSetting("Preferences", "Tray Double Click"), QString("1"));
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(ReadSetting("Preferences", "Tray Double Click"), QString("2"));
        // Still stored when the dialog is not closed in order.
        delete dialog;
        QCOMPARE(ReadSetting("Preferences", "Tray Double Click"), QString("2"));
    }

    void everyWayOfClosingStoresTheRows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close button") << "button";
        QTest::newRow("close box") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("end of modal loop") << "modal";
    }

    void everyWayOfClosingStoresTheRows()
    {
        QFETCH(QString, how);
        // Made directly and not with open(), since in the modal case exec() has to do the showing.
        QPointer<Tfrm_ChronvalePrefs> dialog = new Tfrm_ChronvalePrefs;
        auto act = [&] {
            // Against the defaults this changes the first two rows and leaves Task Lists as it
            // was, so its setting stays empty in the comparison at the end.
            setRows(dialog, {false, true, false});
            if (how == "button")
                QTest::mouseClick(dialog->findChild<QPushButton*>("btn_Close"), Qt::LeftButton);
            else if (how == "close")
                dialog->close();
            else if (how == "escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->reject();
        };
        if (how == "modal") {
            // Queued before exec(), which blocks until the dialog ends; the timer fires inside the
            // modal loop. The captured references stay valid because exec() returns before they go
            // out of scope.
            QTimer::singleShot(0, act);
            dialog->exec();
        } else {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            act();
        }
        QTRY_VERIFY(!dialog);
        QCOMPARE(storedRows(), (QStringList{"No", "Yes", ""}));
    }

    void uncheckingAllLeavesOnlyTheTrayAtStartUp()
    {
        QPointer<Tfrm_ChronvalePrefs> dialog = open();
        setRows(dialog, {false, false, false});
        dialog->close();
        QTRY_VERIFY(!dialog);
        // The other two rows were unchecked from the start, so only the calendar changed and only
        // its "No" is written.
        QCOMPARE(storedRows(), (QStringList{"No", "", ""}));

        // Makes the program take a tray as present whatever the desktop running the test offers.
        TClass_Chronvale::setTrayAvailableProbe([] { return true; });
        {
            // The inner block ends the main object before the probe is taken back.
            TClass_Chronvale main;
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget* window : windows)
                QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
            QVERIFY(main.trayIcon()->isVisible());
        }
        TClass_Chronvale::setTrayAvailableProbe({});
    }

    // Values written elsewhere while the dialog is open survive its closing.
    void closingLeavesWhatTheUserDidNotChange()
    {
        QPointer<Tfrm_ChronvalePrefs> dialog = open();
        WriteSetting("Preferences", "Open Task Lists", "Yes");
        WriteSetting("Preferences", "Time Server", "newer.example.org");
        // Calendar and Alarm Manager change, while Task Lists stays unchecked as first shown. Its
        // row therefore does not overwrite the "Yes" that was stored after opening.
        setRows(dialog, {false, true, false});
        dialog->findChild<QLineEdit*>("txt_AlternateTimeServer")->setText("alt.example.org");
        dialog->close();
        QTRY_VERIFY(!dialog);
        QCOMPARE(storedRows(), (QStringList{"No", "Yes", "Yes"}));
        QCOMPARE(ReadSetting("Preferences", "Time Server"), QString("newer.example.org"));
        QCOMPARE(ReadSetting("Preferences", "Alternate Time Server"), QString("alt.example.org"));
    }

    void rowSetBackIsNotWritten()
    {
        QPointer<Tfrm_ChronvalePrefs> dialog = open();
        // All three rows change and then return to what was shown. What counts at closing is the
        // difference from the start, not whether a row was ever touched.
        setRows(dialog, {false, true, true});
        setRows(dialog, {true, false, false});
        dialog->close();
        QTRY_VERIFY(!dialog);
        QCOMPARE(storedRows(), (QStringList{"", "", ""}));
    }

    // One Calendar Sync window, over the preferences.
    void calendarSyncOpensOnce()
    {
        auto* dialog = open();
        auto* button = dialog->findChild<QPushButton*>("btn_Sync");
        QCOMPARE(button->text(), QString("Calendar Sync..."));
        QTest::mouseClick(button, Qt::LeftButton);
        QPointer<Tfrm_SyncPage> page = frm_SyncPage;
        QVERIFY(page && page->isVisible());
        QCOMPARE(page->parentWidget(), dialog);
        QTest::mouseClick(button, Qt::LeftButton);
        // The second click must reuse the window that is already open, not add another child to
        // the dialog.
        QCOMPARE(dialog->findChildren<Tfrm_SyncPage*>().size(), 1);
        page->close();
        QTRY_VERIFY(page.isNull());
    }

    void helpOpensContents()
    {
        // An empty file is put in place before the click; the test services record the keyword
        // that was asked for.
        QFile help(m_env->path() + "/chronvale.hlp");
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.close();
        auto* dialog = open();
        QTest::mouseClick(dialog->findChild<QPushButton*>("btn_Help"), Qt::LeftButton);
        QCOMPARE(m_services->helpKeywords, QStringList{"Contents"});
        QVERIFY(dialog->isVisible());
    }

    // The Alarm Manager's "Update" asks these servers.
    void timeServersAreEditable()
    {
        auto* dialog = open();
        auto* primary = dialog->findChild<QLineEdit*>("txt_TimeServer");
        auto* alternate = dialog->findChild<QLineEdit*>("txt_AlternateTimeServer");
        QVERIFY(primary && alternate);
        QCOMPARE(primary->text(), QString("time.nist.gov"));
        QCOMPARE(alternate->text(), QString("time-a-g.nist.gov"));
        // The surrounding blanks are trimmed before storing: " time.example.org " becomes
        // "time.example.org".
        primary->setText(" time.example.org ");
        alternate->clear();
        // The settings are read straight after this call, so the fields must be written during the
        // click itself and not when the dialog is deleted later.
        dialog->findChild<QPushButton*>("btn_Close")->click();
        QCOMPARE(ReadSetting("Preferences", "Time Server"), QString("time.example.org"));
        QVERIFY(ReadSetting("Preferences", "Alternate Time Server").isEmpty());
        // A cleared field is stored as empty, and the reader of the setting then falls back to the
        // default server.
        QCOMPARE(Tfrm_Alarms::alternateTimeServer(), QString("time-a-g.nist.gov"));
    }

    void logInStartFollowsTheCheckBox()
    {
        QPointer<Tfrm_ChronvalePrefs> dialog = open();
        auto* box = dialog->findChild<QCheckBox*>("chk_Autostart");
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Start Chronvale when I log in"));
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(QFile::exists(Autostart::entryPath()));
        // Keeps the test away from the log-in entries of whoever runs it.
        QVERIFY(Autostart::entryPath().startsWith(m_env->path()));
        dialog->close();

        dialog = open();
        // The earlier box belonged to the closed dialog, so it has to be looked up again in this
        // one.
        box = dialog->findChild<QCheckBox*>("chk_Autostart");
        QVERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!QFile::exists(Autostart::entryPath()));
        QVERIFY(m_services->messages.isEmpty());
        // Closing with the box untouched leaves the entry alone.
        dialog->close();
        QVERIFY(!QFile::exists(Autostart::entryPath()));
    }

    void logInStartThatCannotBeWrittenIsTold()
    {
        // Some accounts, such as root, are not bound by permission bits. The entry would then be
        // written after all and there would be no failure to report.
        HonouredFilePermissions honoured;
        if (!honoured.active())
            QSKIP("file permissions cannot be made to bind here");
        const QString folder = QFileInfo(Autostart::entryPath()).absolutePath();
        QVERIFY(QDir().mkpath(folder));
        // Without write permission on the folder, no entry file can be created in it. The folder
        // must exist first, or there would be nothing to lock.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        auto* dialog = open();
        auto* box = dialog->findChild<QCheckBox*>("chk_Autostart");
        QTest::mouseClick(box, Qt::LeftButton);
        // After the failure the box returns to unchecked, so it shows what is really set up.
        QVERIFY(!box->isChecked());
        QCOMPARE(m_services->messages.size(), 1);
        QVERIFY(m_services->lastMessage().startsWith("Could not change whether Chronvale starts when you log in."));
        QVERIFY(m_services->lastMessage().contains(Autostart::entryPath()));
        QCOMPARE(m_services->messages.first().icon, MsgIcon::Warning);
        // Gives the owner write access again, so that the folder's contents can be changed and
        // removed afterwards.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    // Returns a dialog that deletes itself when closed, so a caller that closes it should hold it
    // in a QPointer. It only warns when the window does not appear, since QVERIFY returns without
    // a value and cannot be used in a function that must give one.
    Tfrm_ChronvalePrefs* open()
    {
        auto* dialog = new Tfrm_ChronvalePrefs;
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog))
            qWarning("preferences dialog not exposed");
        return dialog;
    }

    std::optional<TestEnvironment> m_env;
    // Set by init for the current test only; it must not be used once m_env has been reset.
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestChronvalePrefs)
#include "tst_chronvaleprefs.moc"

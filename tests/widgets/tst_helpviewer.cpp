/*
 * Checks the help window as a user meets it: the topic shown, the current index row, the search
 * text and the messages. Before a test, init builds a fresh environment and writes a small help
 * file into it; afterwards cleanup deletes the window, then the environment. Some tests hand a
 * file straight to HelpViewer::showHelp, while ShowHelp takes only a keyword and depends on the
 * installed help file. Controls are found by object name, so renaming one breaks the tests that
 * look for it.
 */
#include "common/AppPaths.h"
#include "support/TestEnvironment.h"
#include "widgets/HelpViewer.h"
#include "widgets/Unt_common.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBrowser>
#include <QtTest>

namespace {
// Semicolons separate keywords and a comma belongs to the keyword, so the second topic has two:
// "Calendar, Preferences" and "Preferences". The latter is shared with the third topic and gives
// the case of several matches; the other keywords lead to one topic each.
const QByteArray kHelp = R"(@topic Welcome
@keywords Contents
<p>Hello.</p>
@topic Calendar Preferences
@keywords Calendar, Preferences; Preferences
<p>Colours of the calendar. See <a href="topic:Contents">Contents</a>.</p>
@topic Program Preferences
@keywords Preferences; Start-up
<p>What opens at start-up.</p>
)";

// A wrong name or type gives null, and the warning names the control that was wanted.
template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}
} // namespace

class TestHelpViewer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // emplace builds a new environment for each test, so the services pointer has to be taken
        // again every time.
        m_services = &m_env.emplace().services();
        m_file = m_env->path() + "/fixture.hlp";
        // QSaveFile puts the file under its final name only at commit, so the viewer cannot find
        // it before then.
        QSaveFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kHelp);
        QVERIFY(f.commit());
    }
    // The window is shared between requests, so one left open would be reused by the next test.
    // Deleting null does nothing, which covers tests that opened no window.
    void cleanup() { delete HelpViewer::current(); m_env.reset(); }

    void missingHelpFileIsReported()
    {
        ShowHelp("Contents");
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->lastMessage(), QString("Could not find the Chronvale help file!"));
        QCOMPARE(m_services->messages.first().icon, MsgIcon::Information);
        // An empty list shows that the request stopped at the missing file and its keyword was not
        // passed on.
        QVERIFY(m_services->helpKeywords.isEmpty());
        QVERIFY(!HelpViewer::current());
    }

    void presentHelpFileIsOpenedAtTheKeyword()
    {
        QVERIFY(AppPaths::installShippedFiles() > 0);
        ShowHelp("Calendar,Preferences");
        QVERIFY(m_services->messages.isEmpty());
        // The test services record the keyword exactly as given, with no space added after the
        // comma.
        QCOMPARE(m_services->helpKeywords, QStringList{"Calendar,Preferences"});
    }

    void picturesAreFoundBesideTheHelpFile()
    {
        QVERIFY(AppPaths::installShippedFiles() > 0);
        HelpViewer* w = HelpViewer::showHelp(AppPaths::applicationFolder() + "/chronvale.hlp", "Alarm Manager");
        QVERIFY(w);
        auto* browser = child<QTextBrowser>(w, "txt_Topic");
        QVERIFY(browser->toHtml().contains("Help Pictures/alarm-manager.png"));
        // Asking the document for the relative address makes it resolve the picture from the help
        // file's folder.
        const QVariant picture =
            browser->document()->resource(QTextDocument::ImageResource, QUrl("Help Pictures/alarm-manager.png"));
        QVERIFY(picture.isValid());
        QVERIFY(!picture.value<QImage>().isNull() || !picture.value<QPixmap>().isNull());
    }

    void singleMatchShowsTheTopic()
    {
        // The keyword in the file is "Calendar, Preferences", so neither case nor the space after
        // the comma may matter.
        HelpViewer* w = HelpViewer::showHelp(m_file, "calendar,preferences");
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->helpFile().topics()[w->currentTopic()].title, QString("Calendar Preferences"));
        QVERIFY(child<QTextBrowser>(w, "txt_Topic")->toPlainText().contains("Colours of the calendar."));
        QCOMPARE(child<QListWidget>(w, "lsv_Index")->currentItem()->text(), QString("Calendar, Preferences"));

        // A link to another topic's keyword follows it in the same window.
        auto* browser = child<QTextBrowser>(w, "txt_Topic");
        const QString html = browser->toHtml();
        QVERIFY(html.contains("topic:Contents"));
        // Emitting the signal stands in for a click, so the test need not find the link on screen.
        emit browser->anchorClicked(QUrl("topic:Contents"));
        QCOMPARE(w->helpFile().topics()[w->currentTopic()].title, QString("Welcome"));
    }

    void severalMatchesOpenTheIndexAtTheKeyword()
    {
        HelpViewer* w = HelpViewer::showHelp(m_file, "Preferences");
        QVERIFY(w);
        // -1 means that no topic is shown: two topics share the keyword, so the user has to
        // choose.
        QCOMPARE(w->currentTopic(), -1);
        auto* index = child<QListWidget>(w, "lsv_Index");
        // A row for a shared keyword adds the topic title, as the keyword alone would not tell the
        // two rows apart.
        QCOMPARE(index->currentItem()->text(), QString("Preferences \u2014 Calendar Preferences"));
        QCOMPARE(child<QLineEdit>(w, "txt_Search")->text(), QString("Preferences"));
        QVERIFY(child<QTextBrowser>(w, "txt_Topic")->toPlainText().contains("2 topics are found"));

        // Choosing the second row and Display shows that topic.
        index->setCurrentRow(index->currentRow() + 1);
        QTest::mouseClick(child<QPushButton>(w, "btn_Display"), Qt::LeftButton);
        QCOMPARE(w->helpFile().topics()[w->currentTopic()].title, QString("Program Preferences"));
        QCOMPARE(index->currentItem()->text(), QString("Preferences \u2014 Program Preferences"));
    }

    void unknownKeywordOpensTheIndexNearIt()
    {
        HelpViewer* w = HelpViewer::showHelp(m_file, "Holiday Editor");
        QVERIFY(w);
        QCOMPARE(w->currentTopic(), -1);
        // "Holiday Editor" sorts after "Contents" and before "Preferences", so the index stops at
        // the next row. Either of the two Preferences rows passes.
        QVERIFY(child<QListWidget>(w, "lsv_Index")->currentItem()->text().startsWith("Preferences"));
    }

    void typingPositionsTheIndex()
    {
        HelpViewer* w = HelpViewer::showHelp(m_file, "Contents");
        auto* search = child<QLineEdit>(w, "txt_Search");
        search->clear();
        // Lower-case "sta" has to reach "Start-up", so the search matches the beginning of a
        // keyword whatever its case.
        QTest::keyClicks(search, "sta");
        QCOMPARE(child<QListWidget>(w, "lsv_Index")->currentItem()->text(), QString("Start-up"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(w->helpFile().topics()[w->currentTopic()].title, QString("Program Preferences"));
    }

    void oneWindowServesEveryRequest()
    {
        HelpViewer* first = HelpViewer::showHelp(m_file, "Contents");
        HelpViewer* second = HelpViewer::showHelp(m_file, "Start-up");
        QCOMPARE(first, second);
        QCOMPARE(second->helpFile().topics()[second->currentTopic()].title, QString("Program Preferences"));
        first->close(); // closing ends it; the next request makes a new one
        // The window may go only once events are processed, hence the wait. The first pointer must
        // not be used after this.
        QTRY_VERIFY(!HelpViewer::current());
        QVERIFY(HelpViewer::showHelp(m_file, "Contents"));
    }

    // Escape anywhere in the window, or its Close button, closes it.
    void escapeOrCloseEndsTheWindow_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("button");
        QTest::newRow("Escape in the search field") << "txt_Search" << false;
        QTest::newRow("Escape in the index") << "lsv_Index" << false;
        QTest::newRow("Escape in the topic") << "txt_Topic" << false;
        QTest::newRow("Close button") << "" << true;
    }
    void escapeOrCloseEndsTheWindow()
    {
        QFETCH(QString, focus);
        QFETCH(bool, button);
        HelpViewer* w = HelpViewer::showHelp(m_file, "Contents");
        // Key presses and focus depend on the window being active, so wait for that first.
        QVERIFY(QTest::qWaitForWindowActive(w));
        if (button) {
            QPushButton* close = child<QPushButton>(w, "btn_Close");
            QVERIFY(close);
            QCOMPARE(close->text(), QString("&Close"));
            close->click();
        } else {
            // The three targets are of different classes, so they are looked up as plain widgets.
            QWidget* target = w->findChild<QWidget*>(focus);
            QVERIFY(target);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
        }
        QTRY_VERIFY(!HelpViewer::current());
    }

    void unreadableFileIsReportedAndOpensNothing()
    {
        QSaveFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This replaces the fixture from init with text that has no @topic line, so the file
        // exists but yields no topics.
        f.write("no topics in here");
        QVERIFY(f.commit());
        QVERIFY(!HelpViewer::showHelp(m_file, "Contents"));
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->messages.first().icon, MsgIcon::Warning);
        QVERIFY(!HelpViewer::current());
    }

    void realServicesOpenTheShippedHelp()
    {
        // With the recording services replaced, ShowHelp must open a window instead of noting the
        // keyword. m_services is not used after this.
        AppServices::setInstance({});
        AppPaths::installShippedFiles();
        ShowHelp("Contents");
        HelpViewer* w = HelpViewer::current();
        QVERIFY(w);
        QCOMPARE(w->helpFile().topics()[w->currentTopic()].title, QString("Chronvale Help"));
    }

private:
    // Optional, so that each test can build its environment and drop it again.
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    QString m_file;
};

QTEST_MAIN(TestHelpViewer)
#include "tst_helpviewer.moc"

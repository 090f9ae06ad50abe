// Stored and typed texts reach labels and message boxes; markup in them is
// shown as it is, never rendered (rich text could also load files).
#include "support/ProgramWindows.h"
#include "support/TestEnvironment.h"
#include "widgets/QtAppServices.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Looks at the text format the widgets are set to, not at what they draw.
class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    // The pointer leads into the environment just built, so it holds only until cleanup.
    void init() { m_services = &m_env.emplace().services(); }
    void cleanup() { m_env.reset(); }

    void everyLabelIsPlainText_data()
    {
        QTest::addColumn<int>("window");
        // The row carries just the position in the list; the window itself is built in the test,
        // after init.
        for (int i = 0; i < ProgramWindows::all().size(); ++i)
            QTest::newRow(ProgramWindows::all().at(i).first) << i;
    }
    void everyLabelIsPlainText()
    {
        QFETCH(int, window);
        std::unique_ptr<QWidget> w(ProgramWindows::all().at(window).second());
        w->show();
        // Searches at all depths, and after show, so labels created while showing are included.
        const QList<QLabel*> labels = w->findChildren<QLabel*>();
        for (QLabel* label : labels) {
            const QString who = label->objectName() + " \"" + label->text() + "\"";
            // The default of QLabel, AutoText, fails here as well, since it renders whatever looks
            // like markup.
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(who));
        }
    }

    void messageBoxShowsMarkupAsText()
    {
        QtAppServices services;
        const QString text = "Holiday <b>x</b> <img src=\"/etc/hostname\">";
        // Starts with the wrong value, so only a real reading from the box can pass.
        Qt::TextFormat shownAs = Qt::RichText;
        QString shown;
        bool boxShown = false;
        // Recorded here and checked after: whatever is open is answered.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                // Left open, another modal window would block the call below for good.
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            boxShown = true;
            shownAs = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        // Blocks until the box is answered, so the timer has to be set beforehand.
        QCOMPARE(services.showMessage(nullptr, text, MsgIcon::Information, MsgButtons::Ok), MsgButton::Ok);
        QVERIFY(boxShown);
        QCOMPARE(shownAs, Qt::PlainText);
        QCOMPARE(shown, text);
    }

private:
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"

// Stored and typed texts reach labels and message boxes; markup in them is
// shown as it is, never rendered (rich text could also load files).
#include "about/Unt_about.h"
#include "alarms/Unt_alarms.h"
#include "alarms/Unt_zones.h"
#include "calendar/Unt_calprefs.h"
#include "calendar/Unt_events.h"
#include "calendar/Unt_newevent.h"
#include "common/HelpViewer.h"
#include "common/QtAppServices.h"
#include "holidays/Unt_holidays.h"
#include "holidays/Unt_newholiday.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_chronvaleprefs.h"
#include "shell/Unt_missedalarms.h"
#include "shell/Unt_reminder.h"
#include "support/TestHome.h"
#include "support/TestServices.h"
#include "tasks/Unt_task.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Factory = std::function<QWidget*()>;

const QList<std::pair<const char*, Factory>>& windows()
{
    static const QList<std::pair<const char*, Factory>> all = {
        {"Events Calendar", [] { return new Tfrm_Events(nullptr); }},
        {"event editor", [] { return new Tfrm_NewEvent(nullptr); }},
        {"Calendar Preferences", [] { return new Tfrm_CalPrefs(nullptr); }},
        {"Holiday Editor", [] { return new Tfrm_Holidays(nullptr); }},
        {"Add New Holiday", [] { return new Tfrm_NewHoliday(nullptr); }},
        {"Alarm Manager", [] { return new Tfrm_Alarms(nullptr); }},
        {"Zones", [] { return new Tfrm_Zones(nullptr); }},
        {"alarm", [] { return new Tfrm_Alarm(nullptr); }},
        {"reminder", [] { return new Tfrm_Reminder(nullptr); }},
        {"missed alarms", [] { return new Tfrm_MissedAlarms(nullptr); }},
        {"Preferences", [] { return new Tfrm_ChronvalePrefs(nullptr); }},
        {"Task Lists", [] { return new Tfrm_Task(nullptr); }},
        {"About", [] { return new Tfrm_About(nullptr); }},
        {"help", [] { return new HelpViewer(nullptr); }},
    };
    return all;
}

} // namespace

class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_services = TestServices::install();
    }
    void cleanup()
    {
        AppServices::setInstance({});
        m_home.reset();
    }

    void everyLabelIsPlainText_data()
    {
        QTest::addColumn<int>("window");
        for (int i = 0; i < windows().size(); ++i)
            QTest::newRow(windows().at(i).first) << i;
    }
    void everyLabelIsPlainText()
    {
        QFETCH(int, window);
        std::unique_ptr<QWidget> w(windows().at(window).second());
        w->show();
        const QList<QLabel*> labels = w->findChildren<QLabel*>();
        for (QLabel* label : labels) {
            const QString who = label->objectName() + " \"" + label->text() + "\"";
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(who));
        }
    }

    void messageBoxShowsMarkupAsText()
    {
        QtAppServices services;
        const QString text = "Holiday <b>x</b> <img src=\"/etc/hostname\">";
        Qt::TextFormat shownAs = Qt::RichText;
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownAs = box->textFormat();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(services.showMessage(nullptr, text, MsgIcon::Information, MsgButtons::Ok), MsgButton::Ok);
        QCOMPARE(shownAs, Qt::PlainText);
        QCOMPARE(shown, text);
    }

private:
    std::unique_ptr<TestHome> m_home;
    TestServices* m_services = nullptr;
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"

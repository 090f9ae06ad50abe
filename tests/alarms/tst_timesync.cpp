#include "alarms/SystemClock.h"
#include "alarms/Unt_alarms.h"
#include "common/Clock.h"
#include "common/Settings.h"
#include "common/TimeEdit.h"
#include "support/TestHome.h"
#include "support/TestServices.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QByteArray rfc868(const QDateTime& when)
{
    const quint32 n = quint32(utc(1900, 1, 1).secsTo(when) & 0xFFFFFFFF);
    QByteArray b(4, '\0');
    b[0] = char(n >> 24);
    b[1] = char(n >> 16);
    b[2] = char(n >> 8);
    b[3] = char(n);
    return b;
}

// Records what would have been set; the machine's clock is never touched.
class RecordingClock : public SystemClockSetter
{
public:
    Outcome setUtc(const QDateTime& when) override
    {
        set << when;
        return refusal.isEmpty() ? Outcome{true, {}} : Outcome{false, refusal};
    }
    QList<QDateTime> set;
    QString refusal;
};

// Counts the palette changes of a widget (the panel turning red and back).
class PaletteWatch : public QObject
{
public:
    int changes = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::PaletteChange)
            ++changes;
        return false;
    }
};

} // namespace

class TestTimeSync : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    TestServices* m_services = nullptr;
    RecordingClock* m_clock = nullptr;
    QPointer<Tfrm_Alarms> m_window;
    QTcpServer m_server; // answers with the time told
    QDateTime m_told;
    bool m_busySeen = false;

    QString deadServer()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()); // closed again: refused
    }
    QString liveServer() { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_services = TestServices::install();
        m_told = utc(2026, 12, 15, 16, 0, 30);
        m_busySeen = false;
        auto clock = std::make_unique<RecordingClock>();
        m_clock = clock.get();
        SystemClockSetter::setInstance(std::move(clock));
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 15), QTime(17, 0, 10)); });
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_busySeen = m_window && m_window->Panel1->property("busy").toBool()
                    && !m_window->btn_Update->isEnabled();
                s->write(rfc868(m_told));
                s->disconnectFromHost();
            }
        });
        m_window = frm_Alarms = new Tfrm_Alarms();
        m_window->show();
    }
    void cleanup()
    {
        delete m_window;
        m_server.close();
        m_server.disconnect(this);
        SystemClockSetter::setInstance({});
        Clock::setSource({});
        AppServices::setInstance({});
        m_home.reset();
    }

    void updateIsOffered()
    {
        QVERIFY(m_window->btn_Update->isEnabled());
        QVERIFY(m_window->btn_Zones->isEnabled());
    }

    void answeringNoChangesNothing()
    {
        WriteSetting("Preferences", "Time Server", liveServer());
        PaletteWatch watch;
        m_window->Panel1->installEventFilter(&watch);
        m_window->oph_Time->setText("1:00 AM");
        m_services->answers << MsgButton::No;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 1);
        QCOMPARE(m_services->messages.first().icon, MsgIcon::Question);
        QCOMPARE(m_services->messages.first().buttons, MsgButtons::YesNo);
        QVERIFY(m_services->lastMessage().contains(liveServer())); // names the server asked
        QVERIFY(m_clock->set.isEmpty());
        QCOMPARE(watch.changes, 0);
        QCOMPARE(m_window->oph_Time->text(), QString("1:00 AM"));
    }

    void primaryAnswers()
    {
        WriteSetting("Preferences", "Time Server", liveServer());
        m_window->oph_Time->setText("1:00 AM");
        m_services->answers << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 1); // the question only
        QCOMPARE(m_clock->set.size(), 1);
        QVERIFY(m_clock->set.first() >= m_told && m_clock->set.first() < m_told.addSecs(1));
        QVERIFY2(m_busySeen, "the panel was not red, or Update not disabled, while the server was asked");
        QVERIFY(!m_window->Panel1->property("busy").toBool());
        QVERIFY(m_window->btn_Update->isEnabled());
        QCOMPARE(m_window->oph_Time->text(), QString("5:00 PM"));
    }

    void primaryFailsAlternateAnswers()
    {
        WriteSetting("Preferences", "Time Server", deadServer());
        WriteSetting("Preferences", "Alternate Time Server", liveServer());
        m_services->answers << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 2);
        QVERIFY(m_services->messages.at(1).text.startsWith(
            "Unable to connect to server. Click OK to try an alternate time server."));
        QVERIFY2(m_services->messages.at(1).text.contains("refused"), qPrintable(m_services->messages.at(1).text));
        QCOMPARE(m_services->messages.at(1).icon, MsgIcon::Information);
        QCOMPARE(m_clock->set.size(), 1);
    }

    void bothFail()
    {
        WriteSetting("Preferences", "Time Server", deadServer());
        WriteSetting("Preferences", "Alternate Time Server", deadServer());
        m_window->oph_Time->setText("1:00 AM");
        m_services->answers << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 3);
        QVERIFY(m_services->messages.at(1).text.startsWith("Unable to connect to server. Click OK"));
        QVERIFY(m_services->messages.at(2).text.startsWith("Unable to connect to server. Try again later."));
        QVERIFY(m_clock->set.isEmpty());
        QVERIFY(!m_window->Panel1->property("busy").toBool());
        QCOMPARE(m_window->oph_Time->text(), QString("5:00 PM"));
    }

    void impossibleAnswerTriesTheAlternate()
    {
        m_told = utc(2001, 1, 1);
        WriteSetting("Preferences", "Time Server", liveServer());
        WriteSetting("Preferences", "Alternate Time Server", deadServer());
        m_services->answers << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 3);
        QVERIFY(m_services->messages.at(1).text.contains("cannot be right"));
        QVERIFY(m_clock->set.isEmpty());
    }

    void refusedSettingIsTold()
    {
        m_clock->refusal = "Setting the clock needs an administrator's permission, which was not given.";
        WriteSetting("Preferences", "Time Server", liveServer());
        m_services->answers << MsgButton::Yes;
        m_window->btn_Update->click();
        QCOMPARE(m_services->messages.size(), 2);
        QCOMPARE(m_services->messages.at(1).icon, MsgIcon::Warning);
        QVERIFY(m_services->messages.at(1).text.contains(m_clock->refusal));
        QCOMPARE(m_clock->set.size(), 1);
    }

    void defaultServersArePublicOnes()
    {
        QCOMPARE(Tfrm_Alarms::primaryTimeServer(), QString("time.nist.gov"));
        QCOMPARE(Tfrm_Alarms::alternateTimeServer(), QString("time-a-g.nist.gov"));
    }
};

QTEST_MAIN(TestTimeSync)
#include "tst_timesync.moc"

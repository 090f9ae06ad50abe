/*
 * Rings an alarm through the program's own sound code and measures what the sound server heard.
 * The test writes a tone file, files an alarm for the current minute that names it, and lets one
 * tick raise the popup. One recording is taken while it rings and one after Silence, and their
 * loudness is compared with limits. The server serves the whole class, while home, clock and
 * program belong to the test.
 */
#include "alarms/AlarmStore.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_main.h"
#include "support/PinnedClock.h"
#include "support/PulseServer.h"
#include "support/TestHome.h"
#include "widgets/Unt_common.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QtTest>

// An alarm that comes due rings through the real sound path, on a private
// PulseAudio server whose null sink's monitor hears it, until "Silence".
class TestAlarmSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
    }

    void ringsUntilSilenced()
    {
        TestHome home;
        const QDateTime now(QDate(2003, 1, 14), QTime(9, 5, 3));
        PinnedClock clock(now);
        // The answer is fixed, so the test does not depend on the desktop having a tray.
        TClass_Chronvale::setTrayAvailableProbe([] { return true; });
        WriteSetting("Preferences", "Open Calendar", "No");

        QFile tone(ApplicationFolder() + "/Tone.wav");
        QVERIFY(tone.open(QIODevice::WriteOnly));
        tone.write(ToneWav(440, 0.4));
        tone.close();
        QVERIFY(WriteSetting(AlarmStore::oneShotKey(DateFormats::format("ddddd", now)),
                             DateFormats::format("t", now), "Tea|Tone.wav"));

        QString error;
        QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
        auto main = std::make_unique<TClass_Chronvale>();
        main->Timer1Timer();
        QVERIFY(frm_Alarm);
        // Past the file's length: it loops.
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.recordedSamples() > qint64(PulseServer::kRate) * 3 / 2, 10000);
        const QVector<qint16> ringing = m_pulse.stopRecording();
        const qint64 tail = qint64(PulseServer::kRate) / 2;
        QVERIFY2(ringing.size() > tail, "nothing recorded");
        // Measured near the end of the recording, past the start-up gap. The window is the first
        // half of the tail.
        QVERIFY2(SignalMeasure::rms(ringing, ringing.size() - tail, tail / 2) > 0.2, "the alarm is not heard");
        QVERIFY(SignalMeasure::shareAt(ringing, ringing.size() - tail, tail / 2, 440) > 0.8);

        QTest::mouseClick(frm_Alarm->findChild<QPushButton*>("btn_Silence"), Qt::LeftButton);
        // Sound already queued gets time to run out before the next recording starts.
        QTest::qWait(300);
        QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
        // A silent sink's monitor still delivers samples, so the count grows here too.
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.recordedSamples() > qint64(PulseServer::kRate) * 4 / 5, 10000);
        const QVector<qint16> after = m_pulse.stopRecording();
        QVERIFY(after.size() > tail);
        QVERIFY2(SignalMeasure::rms(after, after.size() - tail, tail) < 0.01, "still ringing after Silence");

        // Destroyed while the home and the clock it uses still exist.
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Restored here, so a failed check above leaves no tray probe behind.
    void cleanup() { TClass_Chronvale::setTrayAvailableProbe({}); }

private:
    PulseServer m_pulse;
};

QTEST_MAIN(TestAlarmSound)
#include "tst_alarmsound.moc"

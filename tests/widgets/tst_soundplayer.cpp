/*
 * Plays sounds through the real player and checks that good files are heard and loop, while bad
 * ones leave it idle. One sound server serves all the tests; the home folder is new for each. The
 * listening tests write a tone, start recording, play, wait until enough samples have come in, and
 * then measure stretches counted from the onset. Recording must start before playing, or the onset
 * would not be that of the sound.
 */
#include "common/WavFile.h"
#include "support/PulseServer.h"
#include "support/TestHome.h"
#include "widgets/QtAppServices.h"
#include "widgets/SoundPlayer.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Turns a time into a count of samples. It multiplies in 64 bits before dividing, so no part of
// the rate is lost: at a rate of 44100, 250 ms would be 11025 samples, not 250 * 44 = 11000.
constexpr qint64 ms(int milliseconds)
{
    return qint64(milliseconds) * PulseServer::kRate / 1000;
}

// The first sample of a sound in a recording, or -1.
qint64 onset(const QVector<qint16>& samples, qint64 from = 0)
{
    for (qint64 i = from; i < samples.size(); ++i) {
        // 1000 is about 3% of the 16-bit full scale of 32767, so faint noise before the sound does
        // not count as its start.
        if (qAbs(samples[i]) > 1000)
            return i;
    }
    return -1;
}

} // namespace

// The player on a private PulseAudio server whose null sink's monitor hears
// what is played; bad files must pass quietly.
class TestSoundPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
    }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        AppServices::setInstance({});
        m_home.reset();
    }

    void shippedSoundsAreSmallValidWavFiles_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* n : {"Beeper.wav", "Bells.wav", "Chime.wav"})
            QTest::newRow(n) << QString(n);
    }
    void shippedSoundsAreSmallValidWavFiles()
    {
        QFETCH(QString, name);
        QFile f(QString(CHRONVALE_BUILD_SHIPPED "/") + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.size() < 100 * 1024);
        QString error;
        const auto pcm = WavFile::decode(f.readAll(), &error);
        QVERIFY2(pcm, qPrintable(error));
        QVERIFY(pcm->frameCount() > pcm->sampleRate / 2);
    }

    void badFilesPlayNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a sound");
        // The length of 16 must be given: the text holds zero bytes, and without it QByteArray
        // would stop at the first one, after 5 bytes.
        QTest::newRow("cut header") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16);
    }
    void badFilesPlayNothing()
    {
        QFETCH(QByteArray, content);
        const QString path = m_home->path() + "/bad.wav";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        SoundPlayer player;
        player.playLooping(path);
        QVERIFY(!player.isPlaying());
        player.playLooping(m_home->path() + "/missing.wav");
        QVERIFY(!player.isPlaying());
        player.playLooping(m_home->path()); // a folder
        QVERIFY(!player.isPlaying());
        QVERIFY(mkfifo(QFile::encodeName(m_home->path() + "/pipe.wav").constData(), 0600) == 0);
        player.playLooping(m_home->path() + "/pipe.wav"); // would block if opened
        QVERIFY(!player.isPlaying());
        player.stop();
    }

    void playAndStopNeverFail()
    {
        // With an audio device this really rings for a moment; without one
        // nothing happens. Either way it returns at once and stops cleanly.
        SoundPlayer player;
        player.stop(); // nothing playing: nothing happens
        player.playLooping(CHRONVALE_BUILD_SHIPPED "/Chime.wav");
        player.playLooping(CHRONVALE_BUILD_SHIPPED "/Beeper.wav"); // ends the chime
        QTest::qWait(50);
        player.stop();
        QVERIFY(!player.isPlaying());
    }

    void loopsPastItsLength()
    {
        SoundPlayer player;
        player.playLooping(CHRONVALE_BUILD_SHIPPED "/Beeper.wav"); // one second long
        // A machine without audio output skips the test, but where mustRun() holds, a silent
        // player is a failure.
        if (!player.isPlaying()) {
            if (PulseServer::mustRun())
                QFAIL("nothing plays on the test's sound server");
            QSKIP("no audio output on this machine");
        }
        // 2.5 seconds is past two full plays of the one-second file, so the position has to count
        // on across loops instead of starting over at each.
        QTRY_VERIFY_WITH_TIMEOUT(player.playedMicroseconds() > 2500000, 10000);
        QVERIFY(player.isPlaying());
        player.playLooping(CHRONVALE_BUILD_SHIPPED "/Chime.wav");
        QVERIFY(player.playedMicroseconds() < 2500000); // a new sound from its start
        player.stop();
        QCOMPARE(player.playedMicroseconds(), 0);
    }

    // The tone is heard, and still heard past the file's end: it loops.
    void validFileSoundsAndLoops()
    {
        const QString tone = writeFile("a440.wav", ToneWav(440, 0.5));
        QString error;
        QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
        SoundPlayer player;
        player.playLooping(tone);
        QVERIFY(player.isPlaying());
        // The last stretch measured ends 1100 + 250 = 1350 ms after the onset, so 1800 ms of
        // recording leaves 450 ms for the sound to start.
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.recordedSamples() > ms(1800), 10000);
        const QVector<qint16> heard = m_pulse.stopRecording();
        player.stop();
        const qint64 start = onset(heard);
        QVERIFY2(start >= 0, "nothing was heard");
        // Stretches inside the first play and the next two loops, clear of the seams.
        for (int at : {100, 600, 1100}) {
            const QString where = QString("%1 ms after the start").arg(at);
            QVERIFY2(SignalMeasure::rms(heard, start + ms(at), ms(250)) > 0.2, qPrintable("silent " + where));
            QVERIFY2(SignalMeasure::shareAt(heard, start + ms(at), ms(250), 440) > 0.8,
                     qPrintable("not the tone " + where));
        }
    }

    // A second sound replaces the first at once; stop leaves silence.
    void secondSoundEndsTheFirstAndStopIsSilent()
    {
        const QString low = writeFile("a440.wav", ToneWav(440, 0.6));
        const QString high = writeFile("b1000.wav", ToneWav(1000, 0.6));
        QString error;
        QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
        SoundPlayer player;
        player.playLooping(low);
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.recordedSamples() > ms(500), 10000);
        player.playLooping(high);
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.recordedSamples() > ms(1500), 10000);
        const QVector<qint16> heard = m_pulse.stopRecording();
        const qint64 first = onset(heard);
        QVERIFY2(first >= 0, "nothing was heard");
        qint64 second = -1;
        // Moves on in 5 ms steps and takes the first 20 ms window where 1000 Hz has over half the
        // share as the change. The bound keeps each window inside the recording.
        for (qint64 i = first; i + ms(20) < heard.size(); i += ms(5)) {
            if (SignalMeasure::shareAt(heard, i, ms(20), 1000) > 0.5) {
                second = i;
                break;
            }
        }
        QVERIFY2(second > first, "the second sound was not heard");
        // This stretch ends 350 ms after the onset, and the switch came only after 500 ms of
        // recording, which leaves 150 ms for the first sound to start.
        QVERIFY(SignalMeasure::shareAt(heard, first + ms(50), ms(300), 440) > 0.8);
        // From shortly after the change only the second sound.
        QVERIFY(SignalMeasure::rms(heard, second + ms(60), ms(600)) > 0.2);
        // Starting 60 ms in keeps the change itself out, as the window found above may still hold
        // some of the first tone.
        QVERIFY(SignalMeasure::shareAt(heard, second + ms(60), ms(600), 1000) > 0.9);
        QVERIFY(SignalMeasure::shareAt(heard, second + ms(60), ms(600), 440) < 0.02);

        player.stop();
        QTest::qWait(300);
        QVERIFY2(m_pulse.startRecording(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(m_pulse.recordedSamples() > ms(400), 10000);
        const QVector<qint16> after = m_pulse.stopRecording();
        QVERIFY(after.size() > ms(200));
        QVERIFY(SignalMeasure::rms(after, 0, after.size()) < 0.002);
    }

    void realServicesKeepOneChannel()
    {
        QtAppServices services;
        services.playLoopingSound(m_home->path() + "/missing.wav");
        services.playLoopingSound(CHRONVALE_BUILD_SHIPPED "/Bells.wav");
        services.stopSound();
        services.stopSound();
    }

private:
    // The QFile closes as the function ends, so the bytes are written out before the caller plays
    // them. The path comes back even if opening failed; the caller's checks on the sound then
    // fail.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_home->path() + "/" + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

    PulseServer m_pulse;
    std::unique_ptr<TestHome> m_home;
};

QTEST_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"

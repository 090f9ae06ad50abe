#include "common/QtAppServices.h"
#include "common/SoundPlayer.h"
#include "common/WavFile.h"
#include "support/TestHome.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

// The player on whatever audio this machine has (often none): bad files and
// a missing device must pass quietly.
class TestSoundPlayer : public QObject
{
    Q_OBJECT

private slots:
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
        QFile f(":/shipped/" + name);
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
        player.playLooping(":/shipped/Chime.wav");
        player.playLooping(":/shipped/Beeper.wav"); // ends the chime
        QTest::qWait(50);
        player.stop();
        QVERIFY(!player.isPlaying());
    }

    void loopsPastItsLength()
    {
        SoundPlayer player;
        player.playLooping(":/shipped/Beeper.wav"); // one second long
        if (!player.isPlaying())
            QSKIP("no audio output on this machine");
        QTRY_VERIFY_WITH_TIMEOUT(player.playedMicroseconds() > 2500000, 10000);
        QVERIFY(player.isPlaying());
        player.playLooping(":/shipped/Chime.wav");
        QVERIFY(player.playedMicroseconds() < 2500000); // a new sound from its start
        player.stop();
        QCOMPARE(player.playedMicroseconds(), 0);
    }

    void realServicesKeepOneChannel()
    {
        QtAppServices services;
        services.playLoopingSound(m_home->path() + "/missing.wav");
        services.playLoopingSound(":/shipped/Bells.wav");
        services.stopSound();
        services.stopSound();
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_MAIN(TestSoundPlayer)
#include "tst_soundplayer.moc"

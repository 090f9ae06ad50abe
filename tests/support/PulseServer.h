#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

// A private PulseAudio server for one test program: a null sink whose
// monitor records everything played, on a socket in a folder of its own.
// start() points this process's audio (PULSE_SERVER) at it, so it must run
// before the first sound is played.
class PulseServer
{
public:
    static constexpr int kRate = 44100;

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // False with a reason when the server cannot be started.
    bool start(QString* error);
    // Continuous integration sets CI=true: there no sound output is a
    // failure, never a reason to skip.
    static bool mustRun();
    QString socketPath() const;

    // Records the sink's monitor (mono, 16-bit, kRate) until stopRecording().
    bool startRecording(QString* error);
    QVector<qint16> stopRecording();
    // Samples recorded so far, while recording.
    qint64 recordedSamples() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_recorder;
};

// Signal measures over a stretch of samples (from, count).
namespace SignalMeasure {
// Root mean square, 0..1 of full scale.
double rms(const QVector<qint16>& samples, qint64 from, qint64 count);
// Share (0..1) of the stretch's energy at the frequency.
double shareAt(const QVector<qint16>& samples, qint64 from, qint64 count, double frequency);
} // namespace SignalMeasure

// A WAV file of a pure tone: 16-bit mono PCM.
QByteArray ToneWav(double frequency, double seconds, int rate = PulseServer::kRate, double amplitude = 0.5);

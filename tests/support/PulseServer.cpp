/*
 * Runs a private pulseaudio with a null sink, records what is played into it and measures the
 * result. start() brings the server up and points PULSE_SERVER at its socket; startRecording()
 * then runs parec on the sink's monitor, and stopRecording() turns the raw output into 16-bit
 * samples. SignalMeasure works out the loudness of a stretch of samples and how much of it lies at
 * one frequency, and ToneWav makes a sine file to play.
 */
#include "support/PulseServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <cmath>

namespace {
// Shared by the server, which creates the sink, and the recorder, which listens to its ".monitor"
// source; the two must agree.
const char* const kSink = "chronvale_test";
}

PulseServer::PulseServer() = default;

PulseServer::~PulseServer()
{
    // The recorder is a client of the server, so it goes first.
    if (m_recorder) {
        m_recorder->kill();
        m_recorder->waitForFinished(3000);
    }
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(3000)) {
            m_server->kill();
            m_server->waitForFinished(3000);
        }
    }
}

bool PulseServer::mustRun()
{
    // Only the exact value "true" counts; CI=1 does not.
    return qgetenv("CI") == "true";
}

QString PulseServer::socketPath() const
{
    return m_dir.filePath(QStringLiteral("native"));
}

bool PulseServer::start(QString* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty()) {
        *error = QStringLiteral("pulseaudio is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    // Its own home and runtime folder: nothing of a desktop's server is met
    // or touched. Without a configuration (-n) only the two modules load,
    // so nothing suspends the idle sink.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(env);
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    // As root it only warns ("not intended to be run as root") and runs as a
    // per-user server all the same; --system is not what a test wants.
    m_server->start(program, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                              QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                              QStringLiteral("-L"),
                              QStringLiteral("module-null-sink sink_name=%1 rate=%2 channels=2").arg(kSink).arg(kRate),
                              QStringLiteral("-L"),
                              QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1")
                                  .arg(socketPath())});
    if (!m_server->waitForStarted(5000)) {
        *error = QStringLiteral("pulseaudio did not start: ") + m_server->errorString();
        return false;
    }
    // The socket appears when the protocol module has loaded, so the file stands for readiness.
    // waitForReadyRead paces the loop at up to 50 ms a round and also lets QProcess notice that
    // the server has ended.
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(socketPath())) {
        if (m_server->state() != QProcess::Running || deadline.hasExpired()) {
            *error = QStringLiteral("pulseaudio gave no socket: ") + QString::fromLocal8Bit(m_server->readAll());
            return false;
        }
        m_server->waitForReadyRead(50);
    }
    // Set in this process's own environment, so PulseAudio clients opened here from now on, and
    // child processes started later, find this server.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socketPath()));
    return true;
}

bool PulseServer::startRecording(QString* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("parec"));
    if (program.isEmpty()) {
        *error = QStringLiteral("parec is not installed (package pulseaudio-utils)");
        return false;
    }
    m_recorder = std::make_unique<QProcess>();
    m_recorder->start(program, {QStringLiteral("--server=unix:") + socketPath(),
                                QStringLiteral("--device=%1.monitor").arg(kSink), QStringLiteral("--raw"),
                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate),
                                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    if (!m_recorder->waitForStarted(5000)) {
        *error = QStringLiteral("parec did not start");
        return false;
    }
    // The monitor of a running null sink streams silence at once.
    if (!m_recorder->waitForReadyRead(5000)) {
        *error = QStringLiteral("the monitor gives nothing: ") + QString::fromLocal8Bit(m_recorder->readAllStandardError());
        return false;
    }
    return true;
}

qint64 PulseServer::recordedSamples() const
{
    // A mono 16-bit sample takes two bytes, so 2000 waiting bytes are 1000 samples. Only bytes
    // QProcess has already taken in count, so the number grows while the event loop or one of the
    // waitFor calls runs.
    return m_recorder ? m_recorder->bytesAvailable() / 2 : 0;
}

QVector<qint16> PulseServer::stopRecording()
{
    QVector<qint16> samples;
    if (!m_recorder)
        return samples;
    // A last short wait takes in output that is still under way; what parec gives after the read
    // below is lost with the kill.
    m_recorder->waitForReadyRead(100);
    const QByteArray bytes = m_recorder->readAllStandardOutput();
    m_recorder->kill();
    m_recorder->waitForFinished(3000);
    m_recorder.reset();
    // The halving drops an odd last byte, half a sample.
    samples.resize(bytes.size() / 2);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

namespace SignalMeasure {

// Root mean square as a fraction of full scale: a steady 16384 gives 0.5, a full-scale sine about
// 0.707. An empty range gives 0.
double rms(const QVector<qint16>& samples, qint64 from, qint64 count)
{
    // from is clamped first because the room left for count is measured from it: of 100 samples,
    // from 80 and count 50 leave 20.
    from = qBound<qint64>(0, from, samples.size());
    count = qBound<qint64>(0, count, samples.size() - from);
    if (count == 0)
        return 0;
    double sum = 0;
    for (qint64 i = from; i < from + count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count)) / 32768.0;
}

double shareAt(const QVector<qint16>& samples, qint64 from, qint64 count, double frequency)
{
    from = qBound<qint64>(0, from, samples.size());
    count = qBound<qint64>(0, count, samples.size() - from);
    if (count == 0)
        return 0;
    // Goertzel: the power of one frequency, against the total.
    const double w = 2 * M_PI * frequency / PulseServer::kRate;
    // The filter needs only its last two outputs, s1 and s2, so one pass gives the power at this
    // frequency without a whole spectrum.
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (qint64 i = from; i < from + count; ++i) {
        const double x = samples[i] / 32768.0;
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
        total += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A over N samples has a power of about (A*N/2)^2 and a total of N*A^2/2,
    // so the quotient comes to about 1 for a pure tone at this frequency and near 0 for one far
    // from it. Silence has a total of 0 and would divide by zero.
    return total > 0 ? 2 * power / (double(count) * total) : 0;
}

} // namespace SignalMeasure

// Builds the file in memory. A fraction of a frame is cut off: 0.5 seconds at 44100 make 22050
// frames, or 44100 bytes of data. amplitude is a share of full scale and must not exceed 1, or a
// sample no longer fits a qint16.
QByteArray ToneWav(double frequency, double seconds, int rate, double amplitude)
{
    const qint32 frames = qint32(seconds * rate);
    QByteArray data(frames * 2, Qt::Uninitialized);
    for (qint32 i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(amplitude * 32767 * std::sin(2 * M_PI * frequency * i / rate)), data.data() + 2 * i);
    QByteArray wav;
    // WAV numbers are little-endian whatever the host. The two helpers differ in width, and a
    // field written with the wrong one would shift the rest of the header.
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The size counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, then the samples.
    u32(36 + quint32(data.size()));
    wav.append("WAVEfmt ");
    // The length of the format chunk's body, the six fields below: 2 + 2 + 4 + 4 + 2 + 2.
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(quint32(rate));
    // Bytes a second, at two bytes a frame; the next two fields are bytes a frame and bits a
    // sample, so the three must change together.
    u32(quint32(rate) * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(data.size()));
    wav.append(data);
    return wav;
}

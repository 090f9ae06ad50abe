/*
 * Plays a WAV file in an endless loop on the default audio output. playLooping checks and decodes
 * the file, chooses a format the device takes, converts the samples once and hands them to a
 * QAudioSink, which pulls them from a LoopingSource. Failures are only logged and leave silence.
 */
#include "widgets/SoundPlayer.h"

#include "common/WavFile.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMediaDevices>

#include <cstring>

Q_LOGGING_CATEGORY(lcSound, "chronvale.sound")

namespace {

// Hands out the same PCM block again and again: the device pulls from it, so
// the sound loops without a gap and without a timer of ours.
class LoopingSource : public QIODevice
{
public:
    explicit LoopingSource(QByteArray pcm) : m_pcm(std::move(pcm)) {}
    bool isSequential() const override { return true; }
    // Does not shrink as data is read, so the source never looks used up to the sink.
    qint64 bytesAvailable() const override { return m_pcm.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // An empty block would make the loop below run forever.
        if (m_pcm.isEmpty())
            return 0;
        qint64 done = 0;
        // With a block of 10 bytes, m_pos 8 and maxSize 15, the passes copy 2, 10 and 3 bytes and
        // leave m_pos at 3.
        while (done < maxSize) {
            const qint64 n = qMin<qint64>(maxSize - done, m_pcm.size() - m_pos);
            std::memcpy(data + done, m_pcm.constData() + m_pos, size_t(n));
            done += n;
            m_pos = (m_pos + n) % m_pcm.size();
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_pcm;
    qint64 m_pos = 0;
};

WavFile::SampleFormat toWav(QAudioFormat::SampleFormat f)
{
    switch (f) {
    case QAudioFormat::UInt8: return WavFile::SampleFormat::UInt8;
    case QAudioFormat::Int32: return WavFile::SampleFormat::Int32;
    case QAudioFormat::Float: return WavFile::SampleFormat::Float;
    // Int16 also stands in for an unknown format, as in chooseFormat.
    default: return WavFile::SampleFormat::Int16;
    }
}

// The file's own rate and channels where the device takes them, else the
// device's preferred layout (we resample and mix ourselves).
QAudioFormat chooseFormat(const QAudioDevice& device, const DecodedPcm& pcm)
{
    const int channels = qMin(pcm.channels, 2);
    // 3 - channels is the other of 1 and 2. A mono file tries 1 then 2 channels, a stereo file 2
    // then 1, each with Int16 before Float.
    for (int ch : {channels, 3 - channels}) {
        for (auto sf : {QAudioFormat::Int16, QAudioFormat::Float}) {
            QAudioFormat f;
            f.setSampleRate(pcm.sampleRate);
            f.setChannelCount(ch);
            f.setSampleFormat(sf);
            if (device.isFormatSupported(f))
                return f;
        }
    }
    QAudioFormat f = device.preferredFormat();
    if (f.sampleFormat() == QAudioFormat::Unknown)
        f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

} // namespace

SoundPlayer::SoundPlayer() = default;

SoundPlayer::~SoundPlayer()
{
    stop();
}

void SoundPlayer::stop()
{
    if (m_sink)
        m_sink->stop();
    // The sink pulls from the source through a plain pointer, so it has to go first.
    m_sink.reset();
    m_source.reset();
}

qint64 SoundPlayer::playedMicroseconds() const
{
    return m_sink ? m_sink->processedUSecs() : 0;
}

void SoundPlayer::playLooping(const QString& path)
{
    // Comes before the checks, so a file that cannot be played still ends the previous sound.
    stop();
    // Only a regular file: opening a pipe would block the program.
    if (!QFileInfo(path).isFile()) {
        qCInfo(lcSound) << "no sound file at" << path;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcSound) << "cannot open sound" << path << file.errorString();
        return;
    }
    // Checked before readAll brings the whole file into memory.
    if (file.size() > WavFile::kMaxFileSize) {
        qCInfo(lcSound) << "sound file too large:" << path;
        return;
    }
    QString error;
    const auto pcm = WavFile::decode(file.readAll(), &error);
    if (!pcm) {
        qCInfo(lcSound) << "cannot play" << path << ":" << error;
        return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        qCInfo(lcSound) << "no audio output; not playing" << path;
        return;
    }
    const QAudioFormat format = chooseFormat(device, *pcm);
    if (!format.isValid()) {
        qCInfo(lcSound) << "the audio output offers no usable format";
        return;
    }
    // The sink plays the bytes as they are, so rate, channels and sample type must be those of the
    // format it is given.
    QByteArray data = WavFile::convert(*pcm, format.sampleRate(), format.channelCount(), toWav(format.sampleFormat()));
    if (data.isEmpty())
        return;
    auto source = std::make_unique<LoopingSource>(std::move(data));
    // The sink can read only from an open device, so this precedes start.
    source->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_source = std::move(source);
    m_sink->start(m_source.get());
    if (m_sink->error() != QAudio::NoError) {
        qCInfo(lcSound) << "audio output refused the sound" << path << m_sink->error();
        // Drops both objects, so playedMicroseconds returns 0 after a refused start.
        stop();
    }
}

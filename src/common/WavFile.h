#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// Sound samples read from a WAV file: interleaved frames at the file's rate
// and channel count, each sample scaled to -1.0 .. 1.0.
struct DecodedPcm
{
    int sampleRate = 0;
    int channels = 0;
    QVector<float> samples;

    qsizetype frameCount() const { return channels > 0 ? samples.size() / channels : 0; }
};

// A RIFF/WAVE reader for the PCM variants alarm sounds come in: 8-bit
// unsigned, 16/24/32-bit signed integer and 32/64-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, any channel count and rate. Anything else, and any
// damaged header, is refused with a reason; a data chunk cut short keeps the
// whole frames that are there.
class WavFile
{
public:
    enum class SampleFormat { UInt8, Int16, Int32, Float };

    // Larger files are refused before they are read: an alarm sound is short,
    // and decoding happens on the user-interface thread.
    static constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;

    static std::optional<DecodedPcm> decode(const QByteArray& file, QString* error = nullptr);

    // The samples as raw PCM in the machine's byte order: channels
    // mixed down or copied up, the rate changed by linear interpolation.
    static QByteArray convert(const DecodedPcm& pcm, int sampleRate, int channels, SampleFormat format);
};

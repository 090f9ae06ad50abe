/*
 * Decodes WAV bytes to float samples and turns such samples into raw PCM for a given rate, channel
 * count and sample format. decode first walks the chunks to find the format and the data, then
 * checks the format fields, and only then reads samples, so the sample loop can rely on a known
 * width and whole frames. convert works from the decoded floats alone, resampling and mapping
 * channels in one pass.
 */
#include "common/WavFile.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 32;

// The tail shared by every KSDATAFORMAT_SUBTYPE GUID; its first two bytes
// carry the plain format tag.
constexpr unsigned char kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }

std::optional<DecodedPcm> fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// Audio devices take samples in the machine's byte order.
template <typename T>
void put(char*& o, T v)
{
    std::memcpy(o, &v, sizeof v);
    o += sizeof v;
}

float clean(double v)
{
    // NaN has no place in an ordering, so clamping alone could not deal with it; infinities become
    // silence too.
    if (!std::isfinite(v))
        return 0.0f;
    return float(qBound(-1.0, v, 1.0));
}

} // namespace

std::optional<DecodedPcm> WavFile::decode(const QByteArray& file, QString* error)
{
    if (file.size() > kMaxFileSize)
        return fail(error, QStringLiteral("the file is too large for a sound"));
    if (file.size() < 12)
        return fail(error, QStringLiteral("the file is too short for a WAV header"));
    const char* d = file.constData();
    if (std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        return fail(error, QStringLiteral("not a RIFF/WAVE file"));

    // The RIFF size is often wrong in files written by streaming tools; the
    // chunks themselves are what count.
    const qint64 end = file.size();
    qint64 pos = 12;
    qint64 fmtAt = -1, fmtSize = 0, dataAt = -1, dataSize = 0;
    while (pos + 8 <= end) {
        const char* id = d + pos;
        // Held in 64 bits so that a declared size near 4 GiB cannot overflow the position
        // arithmetic below.
        const qint64 size = u32(d + pos + 4);
        const qint64 body = pos + 8;
        const qint64 available = end - body;
        if (std::memcmp(id, "fmt ", 4) == 0 && fmtAt < 0) {
            if (size > available)
                return fail(error, QStringLiteral("the format chunk is cut short"));
            fmtAt = body;
            fmtSize = size;
        } else if (std::memcmp(id, "data", 4) == 0 && dataAt < 0) {
            dataAt = body;
            dataSize = qMin(size, available);
        }
        if (size > available)
            break;
        // Chunks are padded to an even length: a body at 20 with size 5 puts the next header at
        // 26.
        pos = body + size + (size & 1);
    }
    if (fmtAt < 0)
        return fail(error, QStringLiteral("the file has no format chunk"));
    if (dataAt < 0)
        return fail(error, QStringLiteral("the file has no data chunk"));
    if (fmtSize < 16)
        return fail(error, QStringLiteral("the format chunk is too short"));

    const char* f = d + fmtAt;
    quint16 tag = u16(f);
    const int channels = u16(f + 2);
    const qint64 rate = u32(f + 4);
    const int blockAlign = u16(f + 12);
    const int bits = u16(f + 14);
    if (tag == kFormatExtensible) {
        // The extension needs 22 bytes after the 16 common ones and its own 2-byte length: 16 + 2
        // + 22 = 40.
        if (fmtSize < 40 || u16(f + 16) < 22)
            return fail(error, QStringLiteral("the extensible format chunk is too short"));
        const char* guid = f + 24;
        if (std::memcmp(guid + 2, kSubtypeTail, sizeof kSubtypeTail) != 0)
            return fail(error, QStringLiteral("unknown sample format"));
        // The first two GUID bytes replace the tag, so the checks below treat plain and extensible
        // files alike.
        tag = u16(guid);
    }
    if (channels == 0)
        return fail(error, QStringLiteral("the file declares no channels"));
    if (channels > kMaxChannels)
        return fail(error, QStringLiteral("too many channels"));
    if (rate < 1000 || rate > 768000)
        return fail(error, QStringLiteral("unusable sample rate"));
    const bool intOk = tag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floatOk = tag == kFormatFloat && (bits == 32 || bits == 64);
    if (!intOk && !floatOk)
        return fail(error, QStringLiteral("unsupported sample format (tag %1, %2 bits)").arg(tag).arg(bits));
    const int bytes = bits / 8;
    const int frameSize = bytes * channels;
    // Samples are read back to back, so a file that pads them, say 24-bit stereo with frames of 8
    // bytes instead of 6, is refused here.
    if (blockAlign != frameSize)
        return fail(error, QStringLiteral("the frame size does not match the sample layout"));

    // Rounds down to whole frames: 10 data bytes with 4-byte frames give 2 frames, and the last 2
    // bytes are ignored.
    const qint64 frames = dataSize / frameSize;
    if (frames == 0)
        return fail(error, QStringLiteral("the file holds no sound"));

    DecodedPcm pcm;
    pcm.sampleRate = int(rate);
    pcm.channels = channels;
    const qint64 count = frames * channels;
    pcm.samples.resize(count);
    float* out = pcm.samples.data();
    const char* p = d + dataAt;
    for (qint64 i = 0; i < count; ++i, p += bytes) {
        if (tag == kFormatFloat) {
            if (bits == 32) {
                // The bits are read as an integer to settle the byte order, then copied into a
                // float, which also works at unaligned addresses.
                const quint32 raw = u32(p);
                float v;
                std::memcpy(&v, &raw, 4);
                out[i] = clean(v);
            } else {
                const quint64 raw = qFromLittleEndian<quint64>(p);
                double v;
                std::memcpy(&v, &raw, 8);
                out[i] = clean(v);
            }
            continue;
        }
        switch (bits) {
        // 8-bit samples are unsigned around 128: 0 gives -1.0, 128 gives 0 and 255 gives about
        // 0.992.
        case 8: out[i] = (int(quint8(*p)) - 128) / 128.0f; break;
        case 16: out[i] = qint16(u16(p)) / 32768.0f; break;
        case 24: {
            qint32 v = qint32(quint8(p[0])) | qint32(quint8(p[1])) << 8 | qint32(quint8(p[2])) << 16;
            // Extends the sign of bit 23: FF FF FF reads as 16777215, and taking off 16777216
            // leaves -1.
            if (v & 0x800000)
                v -= 0x1000000;
            out[i] = float(v / 8388608.0);
            break;
        }
        case 32: out[i] = float(qint32(u32(p)) / 2147483648.0); break;
        }
    }
    return pcm;
}

QByteArray WavFile::convert(const DecodedPcm& pcm, int sampleRate, int channels, SampleFormat format)
{
    const qsizetype srcFrames = pcm.frameCount();
    if (srcFrames == 0 || sampleRate <= 0 || channels <= 0 || pcm.sampleRate <= 0)
        return {};
    const int srcCh = pcm.channels;
    // Rounds up so the tail is kept: 100 frames from 44100 to 48000 Hz make 108.84, thus 109.
    const qint64 outFrames = pcm.sampleRate == sampleRate
        ? srcFrames
        : qMax<qint64>(1, qint64(std::ceil(double(srcFrames) * sampleRate / pcm.sampleRate)));
    const int width = format == SampleFormat::UInt8 ? 1 : format == SampleFormat::Int16 ? 2 : 4;
    QByteArray out(outFrames * channels * width, Qt::Uninitialized);
    char* o = out.data();

    const float* s = pcm.samples.constData();
    // One output channel of source frame i.
    auto channelOf = [&](qsizetype frame, int c) -> float {
        const float* in = s + frame * srcCh;
        if (srcCh == channels)
            return in[c];
        if (srcCh < channels)
            return in[c % srcCh];
        // More source channels than wanted: average those that map onto c.
        float sum = 0;
        int n = 0;
        // From 6 channels to 2, output 0 averages 0, 2 and 4, and output 1 averages 1, 3 and 5.
        for (int j = c; j < srcCh; j += channels, ++n)
            sum += in[j];
        return n ? sum / n : 0.0f;
    };
    const double step = double(pcm.sampleRate) / sampleRate;
    for (qint64 i = 0; i < outFrames; ++i) {
        const double at = i * step;
        // Rounding up the frame count can put the last positions past the source's last frame;
        // both indexes are held there, so that frame is repeated.
        const qsizetype i0 = qMin<qsizetype>(qsizetype(at), srcFrames - 1);
        const qsizetype i1 = qMin<qsizetype>(i0 + 1, srcFrames - 1);
        const float frac = float(at - double(i0));
        for (int c = 0; c < channels; ++c) {
            float v = channelOf(i0, c);
            if (frac > 0 && i1 != i0)
                v += (channelOf(i1, c) - v) * frac;
            v = qBound(-1.0f, v, 1.0f);
            switch (format) {
            // Scaling by 127 keeps the result in 1..255 with silence at 128; a factor of 128 would
            // overflow a byte at 1.0.
            case SampleFormat::UInt8: *o++ = char(quint8(qRound(v * 127.0f) + 128)); break;
            case SampleFormat::Int16: put(o, qint16(qRound(v * 32767.0f))); break;
            // Worked out in double because a float would round 2147483647 up to 2147483648, which
            // does not fit.
            case SampleFormat::Int32: put(o, qint32(std::lround(double(v) * 2147483647.0))); break;
            case SampleFormat::Float: put(o, v); break;
            }
        }
    }
    return out;
}

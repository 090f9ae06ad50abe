// libFuzzer target for the WAV reader: any bytes must give samples or a
// reason, never a crash, a hang or a leak; what it gives must convert to the
// layouts audio devices ask for.
#include "common/WavFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    const auto pcm = WavFile::decode(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!pcm)
        return 0;
    if (pcm->channels <= 0 || pcm->samples.isEmpty() || pcm->samples.size() % pcm->channels != 0)
        std::abort();
    for (const float s : pcm->samples) {
        if (!(s >= -1.0f && s <= 1.0f))
            std::abort();
    }
    WavFile::convert(*pcm, 48000, 2, WavFile::SampleFormat::Int16);
    WavFile::convert(*pcm, 44100, 1, WavFile::SampleFormat::Float);
    WavFile::convert(*pcm, 8000, 6, WavFile::SampleFormat::UInt8);
    WavFile::convert(*pcm, pcm->sampleRate, pcm->channels, WavFile::SampleFormat::Int32);
    return 0;
}

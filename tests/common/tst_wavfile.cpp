/*
 * Builds WAV files byte by byte in memory and checks what WavFile::decode and WavFile::convert
 * make of them. A Layout describes the format, and wav() joins it with raw sample bytes into a
 * RIFF file by way of fmtBody() and chunk(). The decoding tests feed such files in whole, or first
 * cut them, overwrite bytes at known offsets or put the chunks together in another way. The
 * conversion tests fill a DecodedPcm by hand, so they do not depend on the decoder. The tests
 * share no state and can run in any order.
 */
#include "common/WavFile.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// Writes the low byte first whatever the machine's own byte order, as RIFF requires: 0xFFFE
// becomes FE FF.
void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
// A negative size means the true one; any other value is written as given, to forge a header. It
// is 64 bits wide so that 0xFFFFFFFF stays positive.
void chunk(QByteArray& b, const char* id, const QByteArray& body, qint64 declared = -1)
{
    b.append(id, 4);
    put32(b, quint32(declared < 0 ? body.size() : declared));
    b.append(body);
    // The pad byte keeps chunks on even offsets and is not counted in the size: "abc" takes 4 + 4
    // + 3 + 1 = 12 bytes but declares 3.
    if (body.size() & 1)
        b.append('\0');
}

// The defaults make a valid file, so a test changes just the field it is about. Nothing checks
// that the fields agree, which lets the same code write broken headers.
struct Layout
{
    quint16 tag = 1; // PCM
    int channels = 1;
    int rate = 8000;
    int bits = 16;
    bool extensible = false;
    int blockAlign = -1; // -1: the right one
};

// Gives 16 bytes for a plain format and 40 for an extensible one. The tests rely on these offsets
// when they cut or patch a file.
QByteArray fmtBody(const Layout& l)
{
    QByteArray f;
    // Zero counts as a given value, so a test can write it. Six 16-bit channels give 6 * 16 / 8 =
    // 12 bytes a frame; one 12-bit channel gives 1, as the division drops the rest.
    const int align = l.blockAlign >= 0 ? l.blockAlign : l.channels * l.bits / 8;
    // An extensible header has 0xFFFE here and moves the real tag into the first two bytes of the
    // subtype below.
    put16(f, l.extensible ? 0xFFFE : l.tag);
    put16(f, quint16(l.channels));
    put32(f, quint32(l.rate));
    put32(f, quint32(l.rate * align));
    put16(f, quint16(align));
    put16(f, quint16(l.bits));
    if (l.extensible) {
        // The bytes that follow this field: 2 for the valid bits, 4 for the channel mask and 16
        // for the subtype.
        put16(f, 22);
        put16(f, quint16(l.bits));
        put32(f, 0);
        put16(f, l.tag);
        // Together with the tag just written, these 14 bytes make up the 16-byte subtype.
        const unsigned char tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        f.append(reinterpret_cast<const char*>(tail), 14);
    }
    return f;
}

// With a plain format the samples start at byte 44: 12 for the RIFF header, 24 for the format
// chunk and 8 for the data chunk's header.
QByteArray wav(const Layout& l, const QByteArray& data)
{
    QByteArray body("WAVE");
    chunk(body, "fmt ", fmtBody(l));
    chunk(body, "data", data);
    QByteArray file("RIFF");
    put32(file, quint32(body.size()));
    return file + body;
}

// Samples 0, +0.5, -1.0 in each layout (integers as the formats scale them).
QByteArray threeSamples(quint16 tag, int bits)
{
    QByteArray d;
    if (tag == 3 && bits == 32) {
        for (float v : {0.0f, 0.5f, -1.0f}) {
            quint32 raw;
            // Copies the bit pattern as it is; a cast would convert the number instead.
            std::memcpy(&raw, &v, 4);
            put32(d, raw);
        }
    } else if (tag == 3 && bits == 64) {
        for (double v : {0.0, 0.5, -1.0}) {
            char c[8];
            qToLittleEndian(v, c);
            d.append(c, 8);
        }
    } else if (bits == 8) {
        // 8-bit samples are unsigned with silence at 128, so 192 is (192 - 128) / 128 = 0.5 and 0
        // is -1.
        d.append(char(128)).append(char(192)).append(char(0));
    } else if (bits == 16) {
        for (qint16 v : {qint16(0), qint16(16384), qint16(-32768)})
            put16(d, quint16(v));
    } else if (bits == 24) {
        // Full scale is 0x800000, so 0x400000 is one half. The three low bytes are written lowest
        // first, and -0x800000 comes out as 00 00 80.
        for (qint32 v : {0, 0x400000, -0x800000}) {
            d.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF));
        }
    } else if (bits == 32) {
        for (qint32 v : {0, 0x40000000, qint32(0x80000000)})
            put32(d, quint32(v));
    }
    return d;
}

QByteArray mono16(const QVector<qint16>& samples, int rate = 8000)
{
    QByteArray d;
    for (qint16 s : samples)
        put16(d, quint16(s));
    Layout l;
    l.rate = rate;
    return wav(l, d);
}

} // namespace

class TestWavFile : public QObject
{
    Q_OBJECT

private slots:
    void decodesEachFormat_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("extensible");
        QTest::newRow("8-bit unsigned") << 1 << 8 << false;
        QTest::newRow("16-bit") << 1 << 16 << false;
        QTest::newRow("24-bit") << 1 << 24 << false;
        QTest::newRow("32-bit") << 1 << 32 << false;
        QTest::newRow("32-bit float") << 3 << 32 << false;
        QTest::newRow("64-bit float") << 3 << 64 << false;
        QTest::newRow("extensible 16-bit") << 1 << 16 << true;
        QTest::newRow("extensible 24-bit") << 1 << 24 << true;
        QTest::newRow("extensible float") << 3 << 32 << true;
    }
    void decodesEachFormat()
    {
        QFETCH(int, tag);
        QFETCH(int, bits);
        QFETCH(bool, extensible);
        Layout l;
        l.tag = quint16(tag);
        l.bits = bits;
        l.extensible = extensible;
        // Differs from the default 8000, so the check below shows that the rate was read from the
        // file.
        l.rate = 44100;
        QString error;
        const auto pcm = WavFile::decode(wav(l, threeSamples(l.tag, bits)), &error);
        QVERIFY2(pcm, qPrintable(error));
        QCOMPARE(pcm->sampleRate, 44100);
        QCOMPARE(pcm->channels, 1);
        QCOMPARE(pcm->frameCount(), 3);
        const float expected[] = {0.0f, 0.5f, -1.0f};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::fabs(pcm->samples[i] - expected[i]) < 1e-6f, qPrintable(QString::number(pcm->samples[i])));
    }

    void channelsStayInterleaved()
    {
        Layout l;
        l.channels = 6;
        l.extensible = true;
        QByteArray d;
        // Each sample tells its channel and frame: channel 3 of frame 1 holds 3001 and must land
        // at index 6 + 3. Any mix-up of the order would put another number there.
        for (int frame = 0; frame < 2; ++frame)
            for (int c = 0; c < 6; ++c)
                put16(d, quint16(qint16(c * 1000 + frame)));
        const auto pcm = WavFile::decode(wav(l, d));
        QVERIFY(pcm);
        QCOMPARE(pcm->channels, 6);
        QCOMPARE(pcm->frameCount(), 2);
        QCOMPARE(pcm->samples[6 + 3], qint16(3001) / 32768.0f);
    }

    void otherChunksAreSkipped()
    {
        // An odd-sized chunk before "fmt " carries a pad byte; "data" may
        // even come before "fmt ".
        QByteArray body("WAVE");
        chunk(body, "LIST", QByteArray("abc"));
        QByteArray d;
        put16(d, 1000);
        chunk(body, "data", d);
        chunk(body, "fmt ", fmtBody(Layout{}));
        QByteArray file("RIFF");
        put32(file, 0xFFFFFFFF); // a wrong RIFF size does not matter
        const auto pcm = WavFile::decode(file + body);
        QVERIFY(pcm);
        QCOMPARE(pcm->frameCount(), 1);
    }

    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        // 52 bytes: RIFF header to 12, format chunk to 36, data header to 44, then four samples.
        // The cuts below end at or inside these parts; 30, for one, leaves 10 of the 16 format
        // bytes.
        const QByteArray good = mono16({1, 2, 3, 4});
        Layout l;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated header") << good.left(10);
        QTest::newRow("header without chunks") << good.left(12);
        QTest::newRow("format chunk cut short") << good.left(30);
        QTest::newRow("no data chunk") << good.left(36);
        QTest::newRow("not RIFF") << QByteArray("RIFX") + good.mid(4);
        QTest::newRow("not WAVE") << good.left(8) + "AVI " + good.mid(12);
        QTest::newRow("text file") << QByteArray("This is not a sound at all, just some text in a file.");

        // From here each row spoils a copy of the valid layout and leaves the rest alone. Eight
        // zero bytes are four whole frames in the default format.
        Layout zero = l;
        zero.channels = 0;
        QTest::newRow("zero channels") << wav(zero, QByteArray(8, 0));
        Layout many = l;
        many.channels = 4000;
        QTest::newRow("absurd channel count") << wav(many, QByteArray(8, 0));
        Layout noRate = l;
        noRate.rate = 0;
        QTest::newRow("zero rate") << wav(noRate, QByteArray(8, 0));
        Layout odd = l;
        odd.bits = 12;
        QTest::newRow("12-bit") << wav(odd, QByteArray(8, 0));
        Layout adpcm = l;
        adpcm.tag = 2;
        QTest::newRow("ADPCM") << wav(adpcm, QByteArray(8, 0));
        Layout floaty = l;
        floaty.tag = 3;
        floaty.bits = 16;
        QTest::newRow("16-bit float") << wav(floaty, QByteArray(8, 0));
        Layout align = l;
        // One 16-bit channel needs 2 bytes a frame, so 3 contradicts the other fields.
        align.blockAlign = 3;
        QTest::newRow("wrong block size") << wav(align, QByteArray(8, 0));
        Layout noAlign = l;
        noAlign.blockAlign = 0;
        QTest::newRow("zero block size") << wav(noAlign, QByteArray(8, 0));

        QByteArray shortFmt("WAVE");
        // Twelve bytes end just before the block size and the bits per sample.
        chunk(shortFmt, "fmt ", fmtBody(l).left(12));
        chunk(shortFmt, "data", QByteArray(8, 0));
        QTest::newRow("format chunk too small") << QByteArray("RIFF") + QByteArray(4, 0) + shortFmt;

        QByteArray hugeFmt("WAVE");
        // Fits a signed 32-bit number, but added to the body's offset of 20 it no longer does, so
        // an end worked out in 32 bits would overflow.
        chunk(hugeFmt, "fmt ", fmtBody(l), 0x7FFFFFF0);
        QTest::newRow("format chunk larger than file") << QByteArray("RIFF") + QByteArray(4, 0) + hugeFmt;

        QByteArray hugeOther("WAVE");
        // Read as a signed 32-bit number this size is -1. Sound format and data chunks follow, but
        // they lie inside the range this chunk claims.
        chunk(hugeOther, "LIST", QByteArray(4, 'x'), 0xFFFFFFFF);
        chunk(hugeOther, "fmt ", fmtBody(l));
        chunk(hugeOther, "data", QByteArray(8, 0));
        QTest::newRow("chunk before format larger than file") << QByteArray("RIFF") + QByteArray(4, 0) + hugeOther;

        Layout ext = l;
        ext.extensible = true;
        QByteArray unknownGuid = wav(ext, QByteArray(8, 0));
        // RIFF header, chunk header, 24 bytes up to the subtype, then its byte 5. That is past the
        // two tag bytes, so the tag still says PCM and only the remainder is foreign.
        unknownGuid[12 + 8 + 24 + 5] = 'X';
        QTest::newRow("extensible with a foreign subtype") << unknownGuid;
        QByteArray shortExt = wav(ext, QByteArray(8, 0));
        shortExt[12 + 8 + 16] = 0; // cbSize 0
        QTest::newRow("extensible without its extension") << shortExt;

        QTest::newRow("empty data chunk") << wav(l, QByteArray());
        // chunk() adds a pad byte here, so two bytes are present but one is declared; the pad must
        // not be taken for half a sample.
        QTest::newRow("less than one frame") << wav(l, QByteArray(1, 0));
    }
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, file);
        QString error;
        QVERIFY(!WavFile::decode(file, &error));
        QVERIFY(!error.isEmpty());
    }

    void hugeDeclaredDataKeepsWhatIsThere()
    {
        // Streaming writers leave 0xFFFFFFFF in the data size.
        QByteArray file = mono16({100, 200, 300});
        // Byte 40 is the data chunk's size field in a plain file.
        qToLittleEndian<quint32>(0xFFFFFFFF, file.data() + 40);
        file.append('\x01'); // half a frame at the end
        const auto pcm = WavFile::decode(file);
        QVERIFY(pcm);
        QCOMPARE(pcm->frameCount(), 3);
    }

    void everyCutOfAFileIsSafe()
    {
        const QByteArray file = mono16({1, 2, 3, 4, 5, 6});
        // At 44 and 45 bytes no whole frame is there yet, so the file is refused. From 46 on the
        // frames present are kept: 47 bytes give 1 and 55 give 5, although the header declares 6.
        for (int n = 0; n < file.size(); ++n) {
            const auto pcm = WavFile::decode(file.left(n));
            // 44 header bytes, then whole 2-byte frames.
            if (n < 46)
                QVERIFY2(!pcm, qPrintable(QString::number(n)));
            else
                QCOMPARE(pcm->frameCount(), (n - 44) / 2);
        }
    }

    void badFloatsBecomeSilenceOrFullScale()
    {
        Layout l;
        l.tag = 3;
        l.bits = 32;
        QByteArray d;
        for (float v : {std::nanf(""), 5.0f, -INFINITY}) {
            quint32 raw;
            std::memcpy(&raw, &v, 4);
            put32(d, raw);
        }
        const auto pcm = WavFile::decode(wav(l, d));
        QVERIFY(pcm);
        // Not-a-number and infinity both become silence, even negative infinity, while the finite
        // 5.0 is clamped to 1.
        QCOMPARE(pcm->samples, (QVector<float>{0.0f, 1.0f, 0.0f}));
    }

    void convertsLayout()
    {
        DecodedPcm stereo;
        stereo.sampleRate = 8000;
        stereo.channels = 2;
        stereo.samples = {0.5f, -0.5f, 1.0f, 0.0f};
        QByteArray mono = WavFile::convert(stereo, 8000, 1, WavFile::SampleFormat::Float);
        QCOMPARE(mono.size(), 2 * 4);
        const float* m = reinterpret_cast<const float*>(mono.constData());
        // Mixing down takes the mean of the channels: (0.5 - 0.5) / 2 = 0, then (1 + 0) / 2 = 0.5.
        QCOMPARE(m[0], 0.0f);
        QCOMPARE(m[1], 0.5f);

        DecodedPcm one;
        one.sampleRate = 8000;
        one.channels = 1;
        one.samples = {1.0f, -1.0f};
        QByteArray up = WavFile::convert(one, 8000, 2, WavFile::SampleFormat::Int16);
        const qint16* u = reinterpret_cast<const qint16*>(up.constData());
        QCOMPARE(up.size(), 2 * 2 * 2);
        // The one channel is copied to both sides. Output is scaled by 32767, so -1 gives -32767,
        // while decoding divides by 32768.
        QCOMPARE(u[0], qint16(32767));
        QCOMPARE(u[1], qint16(32767));
        QCOMPARE(u[2], qint16(-32767));

        QByteArray bytes = WavFile::convert(one, 8000, 1, WavFile::SampleFormat::UInt8);
        // Scaled by 127 around 128: 1 gives 255 and -1 gives 1, so 0 is not reached.
        QCOMPARE(quint8(bytes[0]), quint8(255));
        QCOMPARE(quint8(bytes[1]), quint8(1));

        DecodedPcm six;
        six.sampleRate = 8000;
        six.channels = 6;
        six.samples = {0.3f, 0.0f, 0.3f, 0.0f, 0.3f, 0.6f};
        QByteArray down = WavFile::convert(six, 8000, 2, WavFile::SampleFormat::Float);
        const float* dn = reinterpret_cast<const float*>(down.constData());
        QVERIFY(std::fabs(dn[0] - 0.3f) < 1e-6f); // channels 0, 2, 4
        // Each side is the mean of its three channels, here (0 + 0 + 0.6) / 3.
        QVERIFY(std::fabs(dn[1] - 0.2f) < 1e-6f); // channels 1, 3, 5
    }

    void convertsRate()
    {
        DecodedPcm pcm;
        pcm.sampleRate = 8000;
        pcm.channels = 1;
        pcm.samples = {0.0f, 1.0f, 0.0f, -1.0f};
        const QByteArray doubled = WavFile::convert(pcm, 16000, 1, WavFile::SampleFormat::Float);
        // Output sample i is taken at input position i / 2. Sample 7 falls at 3.5, past the last
        // input, and must still be filled to keep the length at 8.
        QCOMPARE(doubled.size(), 8 * 4);
        const float* d = reinterpret_cast<const float*>(doubled.constData());
        QCOMPARE(d[1], 0.5f); // half way between the first two samples
        QCOMPARE(d[2], 1.0f);
        const QByteArray halved = WavFile::convert(pcm, 4000, 1, WavFile::SampleFormat::Float);
        QCOMPARE(halved.size(), 2 * 4);
        // A target rate of zero, or a DecodedPcm without samples, gives an empty result instead of
        // a failure.
        QVERIFY(WavFile::convert(pcm, 0, 1, WavFile::SampleFormat::Float).isEmpty());
        QVERIFY(WavFile::convert(DecodedPcm{}, 8000, 1, WavFile::SampleFormat::Float).isEmpty());
    }
};

// Nothing here needs a window, so the test runs without a display.
QTEST_GUILESS_MAIN(TestWavFile)
#include "tst_wavfile.moc"

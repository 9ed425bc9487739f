/*
 * Sends audio through real WAV files in the temp directory to pin down reading as mono 16-bit
 * samples, writing those as 32-bit float, and copying a file in one go. Generated tones are
 * written, read back at the wanted rate and compared by length, amplitude or exact value. A read
 * returns one vector or hands out blocks through a callback, and both ways have to give the same
 * samples. Failures are told apart by exception type.
 */
#include "audio/AudioResampling.h"
#include "platform/AudioFileError.h"
#include "platform/SoundFileWriter.h"

#include "support/TestEnvironment.h"
#include "support/WavFile.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace quillmere;
using namespace quillmere::AudioResampling;

namespace {

QString tempFile(const QString& name)
{
    return QDir::tempPath() + QLatin1Char('/') + name;
}

std::vector<float> sine(double frequency, double rate, size_t frames, float amplitude)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency *
                                                             static_cast<double>(i) / rate));
    return samples;
}

// A failed ASSERT returns from this helper, not from the test that called it. The writer is
// destroyed on return, before the caller reads the file.
void writeFile(const QString& path, const std::vector<float>& samples, int rate)
{
    SoundFileWriter writer;
    writer.open(path, rate);
    ASSERT_TRUE(writer.write(samples.data(), samples.size()));
}

// Looks at the middle half, because a resampling filter lacks neighbouring samples at both ends.
// Of 16000 samples it scans 4000 to 11999. Dividing by 32768 brings the peak back to the scale the
// tone was made in.
float peakInMiddle(const std::vector<int16_t>& samples)
{
    int16_t peak = 0;
    for (size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i)
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(samples[i])));
    return peak / 32768.0f;
}

} // namespace

TEST(AudioResampling, ReadsAndDownsamplesWithinBoundKeepingAmplitude)
{
    const QString path = tempFile(QStringLiteral("tone48k.wav"));
    writeFile(path, sine(440, 48000, 48000, 0.5f), 48000);

    const auto samples = readMonoInt16(path, 16000);
    // One second of input should give about 16000 samples; the bounds allow 100 fewer or 1024
    // more.
    EXPECT_GE(samples.size(), 15900u);
    EXPECT_LE(samples.size(), 17024u);
    EXPECT_NEAR(peakInMiddle(samples), 0.5f, 0.01f);
}

TEST(AudioResampling, SameRateReadIsExactAndStereoIsAveraged)
{
    const QString path = tempFile(QStringLiteral("stereo.wav"));
    ASSERT_TRUE(test::writeWavFile(path, {0.5f, 0.0f, -1.0f, -1.0f, 0.25f, 0.25f}, 16000, 2));

    // The first frame averages 0.5 and 0 to 0.25, which times 32768 is 8192. Two channels at -1
    // must reach -32768 without wrapping. With equal rates no filter alters the values, so they
    // can be compared exactly.
    EXPECT_EQ(readMonoInt16(path, 16000), (std::vector<int16_t>{8192, -32768, 8192}));
}

TEST(AudioResampling, UnreadableInputIsCouldNotReadAudio)
{
    const QString notAudio = tempFile(QStringLiteral("notes.wav"));
    QFile file(notAudio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a sound file at all, just some words");
    // Closing flushes the text, so the reader meets a file with content and not an empty one.
    file.close();

    for (const QString& path : {tempFile(QStringLiteral("missing.wav")), notAudio}) {
        SCOPED_TRACE(qPrintable(path));
        try {
            readMonoInt16(path, 16000);
            // Without this, a read that throws nothing would pass unnoticed.
            FAIL() << "read succeeded";
        } catch (const ResamplingError& error) {
            EXPECT_EQ(error.kind(), ResamplingError::Kind::couldNotReadAudio);
            EXPECT_STREQ(error.what(), "The operation couldn’t be completed. "
                                       "(Quillmere.AudioResampling.ResamplingError error 0.)");
        }
    }
}

TEST(AudioResampling, WritesExactFloatValues)
{
    const QString path = tempFile(QStringLiteral("out.wav"));
    // A 16-bit integer divided by 32768 fits a float exactly, so the values below are compared
    // without tolerance and the round trip can be lossless.
    writeMonoFloat32({16384, -32768, 32767, 0, 1}, 16000, path);

    const test::WavFile wav = test::readWav(path);
    const std::vector<float>& values = wav.samples;
    EXPECT_EQ(wav.sampleRate, 16000);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0], 0.5f);
    EXPECT_EQ(values[1], -1.0f);
    EXPECT_EQ(values[2], 32767.0f / 32768.0f);
    EXPECT_EQ(values[3], 0.0f);
    EXPECT_EQ(values[4], 1.0f / 32768.0f);
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // And back: the round trip at the same rate gives the same integers.
    EXPECT_EQ(readMonoInt16(path, 16000), (std::vector<int16_t>{16384, -32768, 32767, 0, 1}));
}

TEST(AudioResampling, WriteFailures)
{
    // A rate of zero and a path that cannot be opened raise different types, so callers can tell a
    // bad request from a file error.
    EXPECT_THROW(writeMonoFloat32({1, 2}, 0, tempFile(QStringLiteral("zero.wav"))),
                 ResamplingError);
    EXPECT_THROW(writeMonoFloat32({1, 2}, 16000, tempFile(QStringLiteral("no/such/dir.wav"))),
                 AudioFileError);
}

TEST(AudioResampling, StreamedReadKeepsEveryBlockInPlace)
{
    // Three and a half seconds of stereo 44.1 kHz, read a second at a time: a sample lost or
    // repeated at a block's edge would shift the tone from there on.
    const QString path = tempFile(QStringLiteral("long-stereo.wav"));
    const auto tone = sine(250, 44100, 44100 * 7 / 2, 0.5f);
    std::vector<float> interleaved;
    for (float value : tone)
        interleaved.insert(interleaved.end(), {value, value});
    ASSERT_TRUE(test::writeWavFile(path, interleaved, 44100, 2));

    std::vector<int16_t> streamed;
    size_t blocks = 0;
    const size_t count = readMonoInt16(path, 16000, [&](const int16_t* samples, size_t n) {
        streamed.insert(streamed.end(), samples, samples + n);
        ++blocks;
    });
    EXPECT_EQ(count, streamed.size());
    EXPECT_GT(blocks, 3u);
    // The input is 154350 frames, or 3.5 s, so about 56000 samples are due.
    EXPECT_NEAR(double(count), 3.5 * 16000, 1024);
    EXPECT_EQ(readMonoInt16(path, 16000), streamed);

    const auto expected = sine(250, 16000, count, 0.5f);
    float worst = 0;
    // At 16 kHz the tone has 64 samples to a period and moves by up to 0.049 between neighbours,
    // so a slip of one sample breaks the 0.01 limit. The first and last 1000 samples are left out
    // because of the filter's edges.
    for (size_t i = 1000; i + 1000 < count; ++i)
        worst = std::max(worst, std::abs(streamed[i] / 32768.0f - expected[i]));
    EXPECT_LT(worst, 0.01f);
}

TEST(AudioResampling, CopyWritesWhatTheReadGives)
{
    const QString path = tempFile(QStringLiteral("tone-copy-in.wav"));
    writeFile(path, sine(440, 48000, 48000 * 5 / 2, 0.5f), 48000);
    const QString copy = tempFile(QStringLiteral("tone-copy-out.wav"));

    const size_t written = copyMonoFloat32(path, 16000, copy);

    const std::vector<int16_t> read = readMonoInt16(path, 16000);
    const test::WavFile wav = test::readWav(copy);
    EXPECT_EQ(wav.sampleRate, 16000);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther), 0);
    ASSERT_EQ(written, read.size());
    ASSERT_EQ(wav.samples.size(), read.size());
    // Mismatches are counted so that a failure reports one number and not a line for each sample.
    size_t differing = 0;
    for (size_t i = 0; i < read.size(); ++i)
        differing += wav.samples[i] != float(read[i]) / 32768.0f;
    EXPECT_EQ(differing, 0u);

    // An input that is no audio fails before anything is written.
    const QString untouched = tempFile(QStringLiteral("never-written.wav"));
    EXPECT_THROW(copyMonoFloat32(tempFile(QStringLiteral("missing.wav")), 16000, untouched),
                 ResamplingError);
    EXPECT_FALSE(QFile::exists(untouched));
}

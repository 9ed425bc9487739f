/*
 * Converts between sound files and mono 16-bit samples at a chosen rate. Reading goes block by
 * block: libsndfile delivers interleaved floats, the channels are averaged, the resampler changes
 * the rate, and a sink receives the 16-bit result. Writing turns such samples into a 32-bit float
 * file. Copying makes the writer the reader's sink, so the audio is never held whole in memory.
 */
#include "audio/AudioResampling.h"

#include "audio/StreamResampler.h"
#include "platform/AudioFileError.h"
#include "platform/GenericErrorDescription.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>
#include <utility>

namespace quillmere::AudioResampling {

ResamplingError::ResamplingError(Kind kind)
    : UserFacingError(genericErrorDescription(QStringLiteral("AudioResampling.ResamplingError"),
                                              static_cast<int>(kind))),
      kind_(kind)
{}

namespace {

struct SndfileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Scales by 32768 and rounds: 0.5 becomes 16384, while 1.0 would give 32768 and is held at 32767.
int16_t toInt16(float value)
{
    const float scaled = std::nearbyint(value * 32768.0f);
    // The negated comparison also catches NaN, which would otherwise reach the cast, where its
    // result is undefined.
    if (!(scaled > -32768.0f))
        return -32768;
    if (scaled > 32767.0f)
        return 32767;
    return static_cast<int16_t>(scaled);
}

// The suffix alone decides, in any letter case; an unknown or missing one gives WAVE.
int containerFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff"))
        return SF_FORMAT_AIFF;
    if (suffix == QLatin1String("caf"))
        return SF_FORMAT_CAF;
    if (suffix == QLatin1String("w64"))
        return SF_FORMAT_W64;
    return SF_FORMAT_WAV;
}

// A mono 32-bit float file, written a block of 16-bit samples at a time.
class FloatFileWriter
{
public:
    FloatFileWriter(const QString& path, double sampleRate)
    {
        using Kind = ResamplingError::Kind;
        const long rate = std::lround(sampleRate);
        // Finiteness is tested separately because lround has no defined result for NaN or
        // infinity. A rate such as 0.4 rounds to 0 and is refused.
        if (!std::isfinite(sampleRate) || rate < 1 || rate > std::numeric_limits<int>::max())
            throw ResamplingError(Kind::couldNotWriteOutput);
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = 1;
        info.format = containerFor(path) | SF_FORMAT_FLOAT;
        // Call audio: readable by its owner only, even in the shared temporary folder.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            throw AudioFileError(QString::fromLocal8Bit(std::strerror(errno)));
        // SF_TRUE hands the descriptor over, so closing the handle closes it as well.
        file_.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
        if (!file_) {
            ::close(fd);
            throw AudioFileError(QString::fromUtf8(sf_strerror(nullptr)));
        }
    }

    void write(const int16_t* samples, size_t count)
    {
        // The buffer is a member so that its memory is reused from block to block.
        values_.resize(count);
        constexpr float scale = 1.0f / 32768.0f;
        // Undoes the scale of toInt16: 16384 becomes 0.5 and -32768 becomes -1.0.
        for (size_t i = 0; i < count; ++i)
            values_[i] = static_cast<float>(samples[i]) * scale;
        const auto frames = static_cast<sf_count_t>(count);
        if (sf_writef_float(file_.get(), values_.data(), frames) != frames)
            throw AudioFileError(QString::fromUtf8(sf_strerror(file_.get())));
    }

private:
    SndfileHandle file_;
    std::vector<float> values_;
};

} // namespace

// The sink gets the blocks in order, all from one buffer that the next block overwrites, so it
// must copy what it keeps. If an error is thrown midway, the sink has already received the earlier
// blocks.
size_t readMonoInt16(const QString& path, double sampleRate, const Int16Sink& sink)
{
    using Kind = ResamplingError::Kind;
    SF_INFO info{};
    SndfileHandle file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file || info.channels < 1 || info.samplerate < 1)
        throw ResamplingError(Kind::couldNotReadAudio);
    // Written as a negation so that a NaN rate is refused too.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        throw ResamplingError(Kind::couldNotReadAudio);
    // Frame counts are 32-bit: longer files are not handled.
    if (info.frames < 0 || std::cmp_greater(info.frames, std::numeric_limits<uint32_t>::max()))
        throw ResamplingError(Kind::couldNotReadAudio);

    std::unique_ptr<StreamResampler> converter;
    try {
        converter = std::make_unique<StreamResampler>(info.samplerate, sampleRate);
    } catch (const AudioFileError&) {
        throw ResamplingError(Kind::couldNotReadAudio);
    }
    // Output samples per input frame. From 32000 to 16000 Hz it is 0.5: 320000 frames then allow
    // at most 160000 + 1024 samples, and a block gets room for 2 * 16000 + 65536.
    const double ratio = sampleRate / info.samplerate;
    // No more than the file's length at the new rate, and the filter's tail.
    const size_t limit =
        static_cast<size_t>(std::trunc(ratio * static_cast<double>(info.frames))) + 1024;

    // A second at a time: the converter keeps its filter's state from one block to the next.
    const auto channels = static_cast<size_t>(info.channels);
    const auto block = static_cast<size_t>(info.samplerate);
    std::vector<float> interleaved(block * channels);
    std::vector<float> mono(channels == 1 ? 0 : block);
    // Room for a block's output and whatever the filter held back before it.
    const size_t room =
        2 * static_cast<size_t>(std::ceil(ratio * static_cast<double>(block))) + 65536;
    std::vector<float> converted(room);
    std::vector<int16_t> out(room);
    size_t produced = 0;
    // Cuts a batch to what the limit still allows, and never calls the sink with an empty one.
    // Since produced cannot pass limit, the subtraction cannot wrap.
    const auto hand = [&](size_t count) {
        count = std::min(count, limit - produced);
        if (count == 0)
            return;
        for (size_t i = 0; i < count; ++i)
            out[i] = toInt16(converted[i]);
        produced += count;
        sink(out.data(), count);
    };

    for (sf_count_t left = info.frames; left > 0 && produced < limit;) {
        const sf_count_t frames = std::min<sf_count_t>(left, sf_count_t(block));
        // The length came from the file's own header, so fewer frames than asked for is an error,
        // not a normal end.
        if (sf_readf_float(file.get(), interleaved.data(), frames) != frames)
            throw AudioFileError(QString::fromUtf8(sf_strerror(file.get())));
        left -= frames;
        const auto count = static_cast<size_t>(frames);
        const float* input = interleaved.data();
        if (channels > 1) {
            for (size_t f = 0; f < count; ++f) {
                // Averaging keeps the mix in range: 0.8 and 0.6 give 0.7, where their sum of 1.4
                // would be clipped.
                float sum = 0.0f;
                for (size_t c = 0; c < channels; ++c)
                    sum += interleaved[f * channels + c];
                mono[f] = sum / static_cast<float>(channels);
            }
            input = mono.data();
        }
        hand(converter->process(input, count, converted.data(), room));
    }
    // The filter still holds the last samples when the input ends, so it is flushed until nothing
    // comes. The starting value of 1 only lets the loop begin.
    for (size_t tail = 1; tail > 0 && produced < limit;) {
        tail = converter->flush(converted.data(), room);
        hand(tail);
    }
    return produced;
}

std::vector<int16_t> readMonoInt16(const QString& path, double sampleRate)
{
    std::vector<int16_t> result;
    readMonoInt16(path, sampleRate, [&](const int16_t* samples, size_t count) {
        result.insert(result.end(), samples, samples + count);
    });
    return result;
}

void writeMonoFloat32(const std::vector<int16_t>& samples, double sampleRate, const QString& path)
{
    // Checked before the writer exists, because opening it empties a file already at that path.
    if (samples.size() > std::numeric_limits<uint32_t>::max())
        throw ResamplingError(ResamplingError::Kind::couldNotWriteOutput);
    // The temporary writer is destroyed at the end of this statement, so the file is closed on
    // return.
    FloatFileWriter(path, sampleRate).write(samples.data(), samples.size());
}

size_t copyMonoFloat32(const QString& input, double sampleRate, const QString& output)
{
    // The input is checked before the output is touched.
    SF_INFO info{};
    // This handle is a temporary that closes right after the test; readMonoInt16 opens the input
    // again for itself.
    if (!SndfileHandle(sf_open(QFile::encodeName(input).constData(), SFM_READ, &info)))
        throw ResamplingError(ResamplingError::Kind::couldNotReadAudio);
    FloatFileWriter writer(output, sampleRate);
    // Capturing the writer by reference works because the sink is called only while readMonoInt16
    // runs. The count returned is also the number of frames written, as the output is mono.
    return readMonoInt16(input, sampleRate, [&](const int16_t* samples, size_t count) {
        writer.write(samples, count);
    });
}

} // namespace quillmere::AudioResampling

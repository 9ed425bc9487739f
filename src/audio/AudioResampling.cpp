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

int16_t toInt16(float value)
{
    const float scaled = std::nearbyint(value * 32768.0f);
    if (!(scaled > -32768.0f))
        return -32768;
    if (scaled > 32767.0f)
        return 32767;
    return static_cast<int16_t>(scaled);
}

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

} // namespace

std::vector<int16_t> readMonoInt16(const QString& path, double sampleRate)
{
    using Kind = ResamplingError::Kind;
    SF_INFO info{};
    SndfileHandle file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file || info.channels < 1 || info.samplerate < 1)
        throw ResamplingError(Kind::couldNotReadAudio);
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        throw ResamplingError(Kind::couldNotReadAudio);
    // Frame counts are 32-bit: longer files are not handled.
    if (info.frames < 0 || info.frames > std::numeric_limits<uint32_t>::max())
        throw ResamplingError(Kind::couldNotReadAudio);

    const auto frames = static_cast<size_t>(info.frames);
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<float> mono;
    {
        std::vector<float> interleaved(frames * channels);
        const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), info.frames);
        if (read != info.frames)
            throw AudioFileError(QString::fromUtf8(sf_strerror(file.get())));
        if (channels == 1) {
            mono = std::move(interleaved);
        } else {
            mono.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                float sum = 0.0f;
                for (size_t c = 0; c < channels; ++c)
                    sum += interleaved[f * channels + c];
                mono[f] = sum / static_cast<float>(channels);
            }
        }
    }

    std::unique_ptr<StreamResampler> converter;
    try {
        converter = std::make_unique<StreamResampler>(info.samplerate, sampleRate);
    } catch (const AudioFileError&) {
        throw ResamplingError(Kind::couldNotReadAudio);
    }
    const auto capacity = static_cast<size_t>(std::trunc(sampleRate / info.samplerate *
                                                         static_cast<double>(frames))) +
                          1024;
    std::vector<float> converted(capacity);
    // Fed a second at a time: handed everything at once, the converter would keep its own copy
    // of the whole recording.
    size_t produced = 0;
    const size_t block = static_cast<size_t>(info.samplerate);
    for (size_t at = 0; at < mono.size() && produced < capacity; at += block)
        produced += converter->process(mono.data() + at, std::min(block, mono.size() - at),
                                       converted.data() + produced, capacity - produced);
    produced += converter->flush(converted.data() + produced, capacity - produced);

    std::vector<int16_t> result(produced);
    for (size_t i = 0; i < produced; ++i)
        result[i] = toInt16(converted[i]);
    return result;
}

void writeMonoFloat32(const std::vector<int16_t>& samples, double sampleRate, const QString& path)
{
    using Kind = ResamplingError::Kind;
    const long rate = std::lround(sampleRate);
    if (!std::isfinite(sampleRate) || rate < 1 || rate > std::numeric_limits<int>::max() ||
        samples.size() > std::numeric_limits<uint32_t>::max())
        throw ResamplingError(Kind::couldNotWriteOutput);
    std::vector<float> values(samples.size());
    constexpr float scale = 1.0f / 32768.0f;
    for (size_t i = 0; i < samples.size(); ++i)
        values[i] = static_cast<float>(samples[i]) * scale;

    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    info.format = containerFor(path) | SF_FORMAT_FLOAT;
    // Call audio: readable by its owner only, even in the shared temporary folder.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AudioFileError(QString::fromLocal8Bit(std::strerror(errno)));
    SndfileHandle file(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    if (!file) {
        ::close(fd);
        throw AudioFileError(QString::fromUtf8(sf_strerror(nullptr)));
    }
    const auto count = static_cast<sf_count_t>(values.size());
    if (sf_writef_float(file.get(), values.data(), count) != count)
        throw AudioFileError(QString::fromUtf8(sf_strerror(file.get())));
}

} // namespace quillmere::AudioResampling

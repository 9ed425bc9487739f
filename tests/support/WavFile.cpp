/*
 * Reads, writes and measures sound files through libsndfile, which converts between the float
 * samples in memory and the format in the file. A file that cannot be opened gives a failure value
 * instead of ending the test.
 */
#include "support/WavFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

namespace quillmere::test {

WavFile readWav(const QString& path)
{
    WavFile result;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return result;
    // A frame holds one sample per channel: 100 stereo frames need 200 floats, while
    // sf_readf_float() below counts in frames.
    result.samples.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, result.samples.data(), info.frames);
    sf_close(file);
    result.valid = read == info.frames;
    result.sampleRate = info.samplerate;
    result.channels = info.channels;
    result.format = info.format;
    return result;
}

bool writeWavFile(const QString& path, const std::vector<float>& samples, int rate, int channels,
                  WavSamples format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format =
        SF_FORMAT_WAV | (format == WavSamples::pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The division keeps whole frames: 5 samples on 2 channels give 2 frames. channels must not be
    // zero.
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    // Closing comes first in the expression, so the file is closed even after a short write.
    return sf_close(file) == 0 && written;
}

double wavSecondsInHeader(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1.0;
    sf_close(file);
    return info.samplerate > 0 ? double(info.frames) / info.samplerate : -1.0;
}

} // namespace quillmere::test

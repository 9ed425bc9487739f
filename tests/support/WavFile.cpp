#include "support/WavFile.h"

#include <QFile>

#include <sndfile.h>

namespace quillmere::test {

WavFile readWav(const QString& path)
{
    WavFile result;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return result;
    result.samples.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, result.samples.data(), info.frames);
    sf_close(file);
    result.valid = read == info.frames;
    result.sampleRate = info.samplerate;
    result.channels = info.channels;
    result.format = info.format;
    return result;
}

} // namespace quillmere::test

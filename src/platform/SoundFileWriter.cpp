#include "platform/SoundFileWriter.h"

#include "platform/AudioFileError.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillmere {

SoundFileWriter::~SoundFileWriter()
{
    close();
}

void SoundFileWriter::open(const QString& path, int sampleRate)
{
    close();
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AudioFileError(QStringLiteral("Couldn't create the audio file %1: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        const QString reason = QString::fromUtf8(sf_strerror(nullptr));
        ::close(fd);
        throw AudioFileError(
            QStringLiteral("Couldn't create the audio file %1: %2").arg(path, reason));
    }
    sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    frames_ = 0;
}

bool SoundFileWriter::write(const float* samples, size_t count)
{
    if (!file_)
        return false;
    const sf_count_t written = sf_writef_float(file_, samples, static_cast<sf_count_t>(count));
    frames_ += static_cast<size_t>(std::max<sf_count_t>(written, 0));
    return std::cmp_equal(written, count);
}

bool SoundFileWriter::writeSilence(size_t count)
{
    return writeSilenceAt(frames_, count);
}

bool SoundFileWriter::writeSilenceAt(size_t position, size_t count)
{
    static const std::vector<float> zeros(16384, 0.0f);
    bool ok = true;
    while (count > 0 && ok) {
        const size_t piece = std::min(count, zeros.size());
        ok = writeAt(position, zeros.data(), piece);
        position += piece;
        count -= piece;
    }
    return ok;
}

bool SoundFileWriter::writeAt(size_t position, const float* samples, size_t count)
{
    if (!file_ || position > frames_)
        return false;
    if (position == frames_)
        return write(samples, count);
    if (sf_seek(file_, static_cast<sf_count_t>(position), SEEK_SET) < 0)
        return false;
    const sf_count_t written = sf_writef_float(file_, samples, static_cast<sf_count_t>(count));
    frames_ = std::max(frames_, position + static_cast<size_t>(std::max<sf_count_t>(written, 0)));
    // Whatever comes next goes on the end again.
    const bool atEnd = sf_seek(file_, 0, SEEK_END) >= 0;
    return atEnd && std::cmp_equal(written, count);
}

bool SoundFileWriter::truncate(size_t count)
{
    if (!file_ || count > frames_)
        return false;
    auto frames = static_cast<sf_count_t>(count);
    if (sf_command(file_, SFC_FILE_TRUNCATE, &frames, sizeof(frames)) != 0)
        return false;
    frames_ = count;
    // The header says so at once, as after any write.
    sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    return sf_seek(file_, 0, SEEK_END) >= 0;
}

void SoundFileWriter::close()
{
    if (file_)
        sf_close(file_);
    file_ = nullptr;
    frames_ = 0;
}

} // namespace quillmere

#include "platform/SoundFileWriter.h"

#include "platform/AudioFileError.h"

#include <QFile>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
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
}

bool SoundFileWriter::write(const float* samples, size_t count)
{
    if (!file_)
        return false;
    return sf_writef_float(file_, samples, static_cast<sf_count_t>(count)) ==
           static_cast<sf_count_t>(count);
}

bool SoundFileWriter::writeSilence(size_t count)
{
    const std::vector<float> zeros(count, 0.0f);
    return write(zeros.data(), zeros.size());
}

void SoundFileWriter::close()
{
    if (file_)
        sf_close(file_);
    file_ = nullptr;
}

} // namespace quillmere

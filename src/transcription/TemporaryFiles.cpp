#include "transcription/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::TemporaryFiles {

QString uniquePath(const QString& prefix, const QString& suffix)
{
    return QDir::tempPath() + u'/' + prefix +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix;
}

bool createPrivate(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void makeChildFilesPrivate(QProcess& process)
{
    process.setChildProcessModifier([] { ::umask(S_IRWXG | S_IRWXO); });
}

} // namespace quillmere::TemporaryFiles

#include "support/StandinRuntime.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace quillmere::test {

QString installStandins(const QStringList& programs)
{
    const QString dir = testRoot() + QStringLiteral("/runtime");
    QDir().mkpath(dir + QStringLiteral("/bin"));
    for (const QString& program : programs) {
        const QString target = dir + QStringLiteral("/bin/") + program;
        // QFile::copy() does not overwrite, so without this check a second call naming the same
        // program would abort the test process.
        if (QFile::exists(target))
            continue;
        if (!QFile::copy(standinPath(program), target))
            std::abort();
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ::setenv("QUILLMERE_RESOURCES_DIR", QFile::encodeName(dir).constData(), 1);
    return dir;
}

QStringList readLogLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts drops the piece after a final newline.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace quillmere::test

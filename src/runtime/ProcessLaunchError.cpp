/*
 * Words a failed start by looking at the file itself, first for absence, then for permission, and
 * falls back on the platform's reason.
 */
#include "runtime/ProcessLaunchError.h"

#include <QDir>
#include <QFileInfo>

namespace quillmere {

ProcessLaunchError ProcessLaunchError::forProgram(const QString& programPath,
                                                  const QString& platformReason)
{
    const QFileInfo program(programPath);
    const QString name = program.fileName();
    const QString folder = QDir::toNativeSeparators(program.absolutePath());
    if (!program.exists())
        return ProcessLaunchError(
            QStringLiteral("The program %1 was not found in %2.").arg(name, folder));
    // A folder passes exists() and may count as executable, so isFile() is what catches it here.
    if (!program.isFile() || !program.isExecutable())
        return ProcessLaunchError(
            QStringLiteral("The program %1 in %2 is not executable.").arg(name, folder));
    // The message adds its own full stop, so "Access denied. " is shown as "(Access denied)."
    QString reason = platformReason.trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return ProcessLaunchError(QStringLiteral("The program %1 in %2 could not be started (%3).")
                                  .arg(name, folder, reason));
}

} // namespace quillmere

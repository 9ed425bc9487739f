#include "update/PendingUpdateError.h"

#include "update/OSVersion.h"

namespace quillmere {

PendingUpdateError::PendingUpdateError(Kind kind, QString message)
    : UserFacingError(std::move(message)), kind_(kind)
{}

PendingUpdateError PendingUpdateError::downloadFailed(const QString& description)
{
    return {Kind::downloadFailed, QStringLiteral("Couldn't download the update: ") + description};
}

PendingUpdateError PendingUpdateError::serverError()
{
    return {
        Kind::serverError,
        QStringLiteral("Update download failed (server error). Will try again on the next check.")};
}

PendingUpdateError PendingUpdateError::didNotVerify()
{
    return {Kind::didNotVerify, QStringLiteral("The downloaded update didn't verify correctly. "
                                               "Will try again on the next check.")};
}

PendingUpdateError PendingUpdateError::unpackFailed(const QString& description)
{
    return {Kind::unpackFailed, description};
}

PendingUpdateError PendingUpdateError::incomplete()
{
    return {Kind::incomplete, QStringLiteral("The downloaded update looked incomplete. Will try "
                                             "again on the next check.")};
}

PendingUpdateError PendingUpdateError::needsNewerOS(const QString& version)
{
    return {Kind::needsNewerOS,
            QStringLiteral("Quillmere ") + version + QStringLiteral(" needs a newer version of ") +
                OSVersion::systemName() +
                QStringLiteral(" than this computer has, so it wasn't installed. This version "
                               "keeps working.")};
}

PendingUpdateError PendingUpdateError::notSigned()
{
    return {Kind::notSigned, QStringLiteral("The downloaded update isn't signed by Quillmere, so "
                                            "it wasn't installed. Will try again on the next "
                                            "check.")};
}

PendingUpdateError PendingUpdateError::installerNotPrepared(const QString& description)
{
    return {Kind::installerNotPrepared,
            QStringLiteral("Couldn't prepare the update installer: ") + description};
}

PendingUpdateError PendingUpdateError::installerNotStarted()
{
    return {Kind::installerNotStarted, QStringLiteral("Couldn't start the update installer.")};
}

PendingUpdateError PendingUpdateError::notInstalled(const QString& version,
                                                    const QString& runningVersion,
                                                    const QString& reason)
{
    const QString update = version.isEmpty() ? QStringLiteral("The update")
                                             : QStringLiteral("The update to Quillmere ") + version;
    QString message = update + QStringLiteral(" couldn't be installed, so Quillmere ") +
                      runningVersion + QStringLiteral(" is still running.");
    if (!reason.isEmpty())
        message += QLatin1Char(' ') + reason;
    return {Kind::notInstalled, message};
}

QString PendingUpdateError::installerStepReason(const QString& step)
{
    static const std::pair<const char*, const char*> reasons[] = {
        {"read", "The installer couldn't read the downloaded copy."},
        {"move", "The installer couldn't put the new copy beside the installed one; the disk may "
                 "be full."},
        {"check", "The new copy didn't arrive whole beside the installed one; the disk may be "
                  "full or may not keep file permissions."},
        {"program", "The new copy's program can't be run from the installed copy's folder."},
        {"runtime", "The installer couldn't carry the model programs over to the new copy; the "
                    "disk may be full."},
        {"swap", "The installer couldn't swap the new copy in for the installed one."},
        {"room", "There wasn't enough free space beside the installed copy."},
        {"installer", "The installer couldn't be prepared or started."},
    };
    for (const auto& [key, reason] : reasons)
        if (step == QLatin1String(key))
            return QString::fromUtf8(reason);
    return {};
}

QString PendingUpdateError::noRoomReason(const QString& folder, qint64 needed, qint64 available)
{
    const auto size = [](qint64 bytes) {
        return QString::asprintf("%.1f MB", double(bytes) / 1e6);
    };
    QString reason = QStringLiteral("Installing it needs ") + size(needed) +
                     QStringLiteral(" free in \"") + folder + QStringLiteral("\", which has ") +
                     size(available) +
                     QStringLiteral(" free. Free some space there, then choose Install now.");
    return reason;
}

} // namespace quillmere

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
                                                    const QString& runningVersion)
{
    const QString update = version.isEmpty() ? QStringLiteral("The update")
                                             : QStringLiteral("The update to Quillmere ") + version;
    return {Kind::notInstalled, update + QStringLiteral(" couldn't be installed, so Quillmere ") +
                                    runningVersion + QStringLiteral(" is still running.")};
}

} // namespace quillmere

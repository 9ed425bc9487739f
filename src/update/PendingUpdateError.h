#pragma once

#include "platform/UserFacingError.h"

namespace quillmere {

// Why a download, verification or installation of an update failed, as the user reads it.
class PendingUpdateError : public UserFacingError
{
public:
    enum class Kind {
        downloadFailed,
        serverError,
        didNotVerify,
        unpackFailed,
        incomplete,
        needsNewerOS,
        notSigned,
        installerNotPrepared,
        installerNotStarted,
        notInstalled,
    };

    static PendingUpdateError downloadFailed(const QString& description);
    static PendingUpdateError serverError();
    static PendingUpdateError didNotVerify();
    // The unpacker's own failure; the download reports it through downloadFailed.
    static PendingUpdateError unpackFailed(const QString& description);
    static PendingUpdateError incomplete();
    static PendingUpdateError needsNewerOS(const QString& version);
    static PendingUpdateError notSigned();
    static PendingUpdateError installerNotPrepared(const QString& description);
    static PendingUpdateError installerNotStarted();
    // `version` (empty when unknown) could not be put in place and the installed copy,
    // `runningVersion`, still runs; `reason`, a sentence, says why when it is known.
    static PendingUpdateError notInstalled(const QString& version, const QString& runningVersion,
                                           const QString& reason = {});
    // Why an installation failed, by the step its note names (the installer script's steps,
    // "room" and "installer"); empty for an unknown step.
    static QString installerStepReason(const QString& step);
    // Why an installation was not started: `folder`'s file system has `available` bytes where
    // the new copy needs `needed`.
    static QString noRoomReason(const QString& folder, qint64 needed, qint64 available);

    Kind kind() const { return kind_; }

private:
    PendingUpdateError(Kind kind, QString message);
    Kind kind_;
};

} // namespace quillmere

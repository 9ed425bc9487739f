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
    // The installer could not put `version` (empty when unknown) in place and started the
    // installed copy, `runningVersion`, again.
    static PendingUpdateError notInstalled(const QString& version, const QString& runningVersion);

    Kind kind() const { return kind_; }

private:
    PendingUpdateError(Kind kind, QString message);
    Kind kind_;
};

} // namespace quillmere

#pragma once

#include "update/PendingUpdateManager.h"
#include "update/UpdateChecker.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillmere::NoticeLogic {

inline constexpr char dismissedNewerOSKey[] = "com.quillmere.dismissedNewerOSNotice";

inline constexpr char updatedTermsText[] = "Agree to the updated Terms of Use to record new "
                                           "calls. Your meetings and documents are still "
                                           "available.";

// Which update status notice shows.
struct UpdateNotice
{
    enum class Kind { none, update, newerOS };
    Kind kind = Kind::none;
    QString latestVersion;
    QString releaseURL;
    bool dismissible = false; // update: available rather than required
    UpdateChecker::NeedsNewerOS newerOS;
};
UpdateNotice choose(const UpdateChecker::Status& status, bool isSnoozed,
                    const std::optional<UpdateChecker::NeedsNewerOS>& needsNewerOS,
                    const QString& dismissedVersion);

// The body of an update notice: its text and the one kind of action that follows it.
struct Body
{
    enum class Action {
        none,
        changeAndInstallNow,     // text buttons "Change" and "Install now"
        installCompatibleButton, // text button "Install compatible update"
        getItLink,               // link "Get it"
        installCompatibleLink,   // link "Install compatible update"
    };
    QString text;
    Action action = Action::none;
};
Body body(PendingUpdateManager::State::Kind state, const QString& version, bool dismissible,
          bool isCapturing, const QString& installTimeText);

// "at 10:00 PM tonight" on the day of `now`, else "at 12/15/26, 10:00 PM".
QString installTimeText(const QDateTime& scheduled, const QDateTime& now,
                        const QString& locale = {});

// The newer-system notice; `systemName` names the running system ("Debian GNU/Linux").
QString newerOSText(const UpdateChecker::NeedsNewerOS& note, const QString& systemName,
                    const QString& runningVersion);
// The running system's name without its version.
QString systemName();

} // namespace quillmere::NoticeLogic

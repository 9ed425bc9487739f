/*
 * Decides what the update notices say without touching a widget. The notice band first calls
 * choose() to pick the kind of notice, then body() for an update or newerOSText() for a system
 * that is too old. Update status, call state, current time and running version all come in as
 * arguments, so these functions keep no state between calls.
 */
#include "ui/shell/NoticeLogic.h"

#include "ui/shell/DateText.h"
#include "update/OSVersion.h"

namespace quillmere::NoticeLogic {

namespace {

// Shared by two cases of body() that differ only in their action: a button when the update is
// staged, a link when there is no download.
constexpr char requiredText[] = "Update needed for new recordings. Install a supported version "
                                "to start new recordings. Existing meetings remain available to "
                                "open and export.";

} // namespace

// The order of the tests is the priority. A required update comes first and ignores the snooze; an
// optional one comes next unless snoozed. The newer-system note shows only when neither applies,
// so snoozing an optional update can bring it up.
UpdateNotice choose(const UpdateChecker::Status& status, bool isSnoozed,
                    const std::optional<UpdateChecker::NeedsNewerOS>& needsNewerOS,
                    const QString& dismissedVersion)
{
    using Kind = UpdateChecker::Status::Kind;
    if (status.kind == Kind::updateRequired)
        return {UpdateNotice::Kind::update, status.latestVersion, status.releaseURL, false, {}};
    if (status.kind == Kind::updateAvailable && !isSnoozed)
        return {UpdateNotice::Kind::update, status.latestVersion, status.releaseURL, true, {}};
    // With "2.5" dismissed, a note for 2.5 stays hidden and one for 2.6 shows.
    if (needsNewerOS && needsNewerOS->version != dismissedVersion)
        return {UpdateNotice::Kind::newerOS, {}, {}, true, *needsNewerOS};
    return {};
}

// The state picks the text, and dismissible picks between the optional and the required wording.
// For "2.5", downloading and optional, the text is "Quillmere 2.5 is downloading in the
// background…" without an action. installTimeText is used only for an optional update that is
// staged.
Body body(PendingUpdateManager::State::Kind state, const QString& v, bool dismissible,
          bool isCapturing, const QString& installTimeText)
{
    using Kind = PendingUpdateManager::State::Kind;
    using Action = Body::Action;
    switch (state) {
    case Kind::downloading:
        if (dismissible)
            return {QStringLiteral("Quillmere ") + v +
                        QStringLiteral(" is downloading in the background\u2026"),
                    Action::none};
        return {QStringLiteral("Update needed for new recordings \u2014 Quillmere ") + v +
                    QStringLiteral(" is downloading. Existing meetings remain available to open "
                                   "and export."),
                Action::none};
    case Kind::staged:
        if (dismissible)
            return {QStringLiteral("Quillmere ") + v +
                        QStringLiteral(" is ready \u2014 installs ") + installTimeText +
                        QLatin1Char('.'),
                    Action::changeAndInstallNow};
        // No install button during a call, since installing has to wait until it ends.
        if (isCapturing)
            return {QStringLiteral("Quillmere ") + v +
                        QStringLiteral(" is ready \u2014 installs automatically once this call "
                                       "ends."),
                    Action::none};
        return {QLatin1String(requiredText), Action::installCompatibleButton};
    case Kind::idle:
    case Kind::failed:
        // A failed download reads as no download: the next check tries again.
        if (dismissible)
            return {QStringLiteral("Quillmere ") + v + QStringLiteral(" is available."),
                    Action::getItLink};
        return {QLatin1String(requiredText), Action::installCompatibleLink};
    }
    return {};
}

QString installTimeText(const QDateTime& scheduled, const QDateTime& now, const QString& locale)
{
    // Both times are turned into local time before their dates are compared, so the user's own
    // calendar decides. At two hours ahead of UTC, 23:30 UTC is 01:30 on the next day.
    const QDateTime local = scheduled.toLocalTime();
    if (local.date() == now.toLocalTime().date())
        return QStringLiteral("at ") + DateText::shortTime(local, locale) +
               QStringLiteral(" tonight");
    return QStringLiteral("at ") + DateText::shortDateTime(local, locale);
}

// The system's name is a parameter, so the sentence does not depend on the computer it is built
// on. For version 2.5, minimum 15 and running version 14, it says that 2.5 requires 15 or later
// and that this computer runs 14.
QString newerOSText(const UpdateChecker::NeedsNewerOS& note, const QString& systemName,
                    const QString& runningVersion)
{
    return QStringLiteral("Quillmere ") + note.version + QStringLiteral(" requires ") + systemName +
           QLatin1Char(' ') + note.minimumMacOS + QStringLiteral(" or later. This computer runs ") +
           systemName + QLatin1Char(' ') + runningVersion +
           QStringLiteral(". This compatibility notice does not block new recordings or access "
                          "to your existing meetings and exports in your installed version. To "
                          "install Quillmere ") +
           note.version + QStringLiteral(", you must first update to a supported ") + systemName +
           QStringLiteral(" version.");
}

QString systemName()
{
    return OSVersion::systemName();
}

} // namespace quillmere::NoticeLogic

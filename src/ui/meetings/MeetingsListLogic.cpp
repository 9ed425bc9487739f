#include "ui/meetings/MeetingsListLogic.h"

#include "platform/DateStyles.h"

#include <algorithm>
#include <cmath>

namespace quillmere::MeetingsListLogic {

using Kind = CallSession::Status::Kind;

bool isFinished(const CallSession::Status& status)
{
    return status.kind() == Kind::done || status.kind() == Kind::failed;
}

bool opensLivePanel(const CallSession::Status& status)
{
    return status.kind() == Kind::recording || status.kind() == Kind::paused;
}

MeetingBadge badgeFor(const CallSession::Status& status)
{
    switch (status.kind()) {
    case Kind::recording:
        return MeetingBadge::live;
    case Kind::paused:
        return MeetingBadge::paused;
    case Kind::queued:
    case Kind::processing:
        return MeetingBadge::processing;
    case Kind::done:
        return MeetingBadge::review;
    case Kind::failed:
        return MeetingBadge::failed;
    }
    return MeetingBadge::review;
}

QString talkSplit(double fraction)
{
    // lround rounds halves away from zero; printf-style rounding would take 12.5 to 12.
    const long you = std::lround(fraction * 100.0);
    return QStringLiteral("You %1% · Them %2%").arg(you).arg(100 - you);
}

QString rowTitle(const CallSession& session, const std::optional<QUuid>& currentSessionID,
                 const QString& liveTitle)
{
    const bool isCurrent = currentSessionID && *currentSessionID == session.id;
    QString title = (isCurrent ? liveTitle : session.title).trimmed();
    if (!title.isEmpty())
        return title;
    return QString::fromUtf8(untitledPrefix) +
           DateStyles::formatReference(session.startedAt, DateStyles::Style::none,
                                       DateStyles::Style::shortForm);
}

QString metaLine(const CallSession& session, bool salesPackEnabled)
{
    switch (session.status.kind()) {
    case Kind::recording:
        return QStringLiteral("Recording");
    case Kind::paused:
        return QStringLiteral("Paused");
    case Kind::queued:
        return QStringLiteral("Queued");
    case Kind::processing:
        return QStringLiteral("Processing…");
    case Kind::failed:
        return session.status.message();
    case Kind::done:
        if (salesPackEnabled && session.finalTalkFraction)
            return talkSplit(*session.finalTalkFraction);
        return DateStyles::formatReference(session.startedAt, DateStyles::Style::mediumForm,
                                           DateStyles::Style::shortForm);
    }
    return {};
}

QString startButtonTooltip(bool updateRequiredBlock, bool updatedTermsPending)
{
    if (updatedTermsPending)
        return QStringLiteral("Agree to the updated Terms of Use to record new calls.");
    if (updateRequiredBlock)
        return QStringLiteral(
            "Update needed for new recordings. Install a supported version to start new "
            "recordings.");
    return QStringLiteral("Start a new meeting");
}

bool startButtonEnabled(bool updateRequiredBlock, bool updatedTermsPending)
{
    return !updateRequiredBlock && !updatedTermsPending;
}

bool showsList(bool hasMeetings, bool isCapturing, bool isCaptureStarting)
{
    return hasMeetings || isCapturing || isCaptureStarting;
}

bool exportAllEnabled(const QList<CallSession>& sessions)
{
    return std::any_of(sessions.cbegin(), sessions.cend(),
                       [](const CallSession& s) { return isFinished(s.status); });
}

QString deleteAlertTitle(const QString& displayTitle)
{
    return QStringLiteral("Delete \"%1\"?").arg(displayTitle);
}

} // namespace quillmere::MeetingsListLogic

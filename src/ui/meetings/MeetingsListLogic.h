#pragma once

#include "records/CallSession.h"
#include "ui/design/MeetingBadge.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quillmere::MeetingsListLogic {

// The rules of the meetings list over plain values: what each row says and which step a control
// takes. No widgets here.

inline constexpr char screenTitle[] = "Meetings";
inline constexpr char startMeetingText[] = "+ Start a meeting";
inline constexpr char showLivePanelText[] = "Show Live panel";
inline constexpr char exportAllText[] = "Export all meetings…";
inline constexpr char exportAllTooltip[] = "Save every meeting as a Markdown file";
inline constexpr char emptyTitle[] = "Nothing here yet";
inline constexpr char emptyMessage[] =
    "Meetings you run show up here — transcript, summary, and action items included "
    "automatically.";
inline constexpr char deleteMenuText[] = "Delete Meeting…";
inline constexpr char deleteMessage[] =
    "This permanently deletes its transcript, summary, action items and notes from this "
    "computer. Action items already sent to Reminders stay there.";
inline constexpr char untitledPrefix[] = "Untitled meeting — ";

// Done or failed: only such a meeting can be exported or deleted.
bool isFinished(const CallSession::Status& status);
// A meeting being recorded or paused opens the live panel instead of its own screen.
bool opensLivePanel(const CallSession::Status& status);

MeetingBadge badgeFor(const CallSession::Status& status);

// "You 42% · Them 58%": the user's share rounded half away from zero.
QString talkSplit(double fraction);

// The row title: the live title for the meeting being recorded, else the stored title, trimmed;
// blank gives "Untitled meeting — " and the start time of day.
QString rowTitle(const CallSession& session, const std::optional<QUuid>& currentSessionID,
                 const QString& liveTitle);

// The line under the title: the status in words, the failure message, the talk split or the
// start date and time.
QString metaLine(const CallSession& session, bool salesPackEnabled);

// The start button's tooltip; the terms come before the update.
QString startButtonTooltip(bool updateRequiredBlock, bool updatedTermsPending);
bool startButtonEnabled(bool updateRequiredBlock, bool updatedTermsPending);

// The top bar and list show while there is a meeting or a capture runs or starts; otherwise the
// empty state.
bool showsList(bool hasMeetings, bool isCapturing, bool isCaptureStarting);

bool exportAllEnabled(const QList<CallSession>& sessions);

// `Delete "<title>"?`
QString deleteAlertTitle(const QString& displayTitle);

} // namespace quillmere::MeetingsListLogic

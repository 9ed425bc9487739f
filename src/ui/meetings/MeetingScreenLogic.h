#pragma once

#include "records/Account.h"
#include "records/CallSession.h"
#include "records/Contact.h"

#include <QString>

#include <optional>

namespace quillmere::MeetingScreenLogic {

// The rules of one meeting's screen over plain values.

inline constexpr char notFoundText[] = "This meeting is no longer available.";
inline constexpr char notFoundTitle[] = "Review";
inline constexpr char exportText[] = "Export meeting…";
inline constexpr char exportTooltip[] = "Save this meeting as a Markdown file";
inline constexpr char deleteText[] = "Delete meeting";
inline constexpr char notesLabel[] = "Notes";
inline constexpr char tagButtonText[] = "Tag this call";
inline constexpr char tagButtonTooltip[] = "Tag this call with a company or contact";
inline constexpr char changeTagText[] = "Change tag";
inline constexpr char diarizationNotice[] =
    "Speaker separation was less reliable for part of this recording — some labels below may "
    "not be fully accurate.";
inline constexpr char transcriptionNotice[] =
    "This transcript used a smaller backup model because the main one couldn't load — it may "
    "be less accurate than usual.";

// The trimmed title, or "Untitled meeting — " with the start date and time.
QString displayTitle(const CallSession& session);
// What the empty title field shows.
QString titlePlaceholder(const CallSession& session);

// Which optional parts of the screen show for a meeting.
struct Sections
{
    bool statusBanner = false;
    bool talkRatio = false;
    bool diarizationNotice = false;
    bool transcriptionNotice = false;
    bool actionItems = false;
    bool facts = false;
    friend bool operator==(const Sections&, const Sections&) = default;
};
Sections sectionsToShow(const CallSession& session, bool salesPackEnabled);

// The line over the notes while a meeting waits, is worked on or failed.
struct Banner
{
    enum class Kind { none, progress, failure };
    Kind kind = Kind::none;
    QString text;
    friend bool operator==(const Banner&, const Banner&) = default;
};
Banner statusBanner(const CallSession::Status& status);

// Export and Delete: usable only for a finished meeting that still exists.
struct Toolbar
{
    bool enabled = false;
    QString deleteTooltip;
    friend bool operator==(const Toolbar&, const Toolbar&) = default;
};
Toolbar toolbarState(const std::optional<CallSession>& session);

// `Delete "<title>"?`, naming "this meeting" when it is gone.
QString deleteAlertTitle(const std::optional<CallSession>& session);

// The tag row: a button while neither tag resolves, else a chip (a link with an account).
struct TagRow
{
    enum class Kind { tagButton, accountChip, personChip };
    Kind kind = Kind::tagButton;
    QString symbol;
    QString name;
    QString personSuffix; // "· " and the person's name beside an account
    friend bool operator==(const TagRow&, const TagRow&) = default;
};
TagRow tagRow(const std::optional<Account>& account, const std::optional<Contact>& contact);

} // namespace quillmere::MeetingScreenLogic

#pragma once

#include "records/CallSession.h"
#include "records/DealNotes.h"
#include "ui/design/QMColor.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quillmere::SalesLogic {

// The rules of the sales views over plain values: which block shows, what each row and line
// says, the follow-up mail's address. No widgets here.

// The sales pack window.
inline constexpr char packTitle[] = "Sales pack";
inline constexpr char packLeadIn[] = "Extra help for sales calls, all on this computer:";
inline constexpr const char* packBullets[] = {
    "Deal notes after every call: need, budget, timeline, decision makers, competitors, "
    "objections and the next step, only from what was said.",
    "A deal sheet on each account, gathered from all its calls.",
    "A follow-up email draft you review and send yourself.",
    "Talk-ratio coaching: a live meter with a target range of 35–45% of the talking.",
};
inline constexpr char packToggle[] = "Use the Sales pack";

// The deal notes section of a meeting.
inline constexpr char dealNotesHeader[] = "Deal notes";
inline constexpr char nothingSalesSpecificText[] = "Nothing sales-specific came up on this call.";
inline constexpr char writingDealNotes[] = "Writing deal notes…";
inline constexpr char addDealNotes[] = "Add deal notes";
inline constexpr char draftFollowUp[] = "Draft follow-up email";
inline constexpr char drafting[] = "Drafting…";
inline constexpr char followUpCaption[] =
    "Written on this computer from the summary. You review and send it.";

// The follow-up sheet.
inline constexpr char sheetTitle[] = "Follow-up email draft";
inline constexpr char draftFailed[] = "The draft couldn’t be written. Try again in a moment.";
inline constexpr char draftNote[] =
    "Check it before sending. It’s based only on this meeting’s summary and action items.";
inline constexpr char closeText[] = "Close";
inline constexpr char copyText[] = "Copy";
inline constexpr char openInMailText[] = "Open in Mail";
inline constexpr char noMailProgram[] = "No mail program opened it. Copy the draft instead.";

// The deal sheet of an account.
inline constexpr char dealSheetHeader[] = "Deal sheet";

// One labelled line of a deal-notes card or the deal sheet.
struct Row
{
    QString label;
    QString value;
    friend bool operator==(const Row&, const Row&) = default;
};

// The deal notes section shows only with the sales pack on and a summary to work from.
bool dealNotesVisible(bool salesPackEnabled, const CallSession& session);

// What the section shows in place of the notes, in the order the cases are tested.
enum class DealNotesBlock { nothingSalesSpecific, card, writing, addButton, none };
DealNotesBlock dealNotesBlock(const CallSession& session, const QSet<QUuid>& inProgress);

// The card's rows, in their fixed order; empty values leave their row out. Lists are joined as
// stored: not trimmed, not de-duplicated.
QList<Row> dealNotesRows(const DealNotes& notes);

// How the user's share of the talking compares with the target: the share is rounded half away
// from zero for the text, while the range test uses the share itself. None for a share that is
// not a number; a share beyond 0...1 is taken as its nearest end.
struct TalkTargetLine
{
    QString text;
    QMColor::Token color = QMColor::Token::success;
    friend bool operator==(const TalkTargetLine&, const TalkTargetLine&) = default;
};
std::optional<TalkTargetLine> talkTargetLine(double fraction);

// "Following up: " and the title as stored, or "Following up" for an empty title.
QString followUpSubject(const QString& title);

// The new-message address for the mail program: the recipient as the path, then the subject
// and body as query items in that order. Every character a query value may not hold, and "&"
// and "=", is percent-encoded as UTF-8, so no text can add a header or cut the link short.
// Invalid (empty) when no address can be formed.
QUrl mailtoUrl(const std::optional<QString>& to, const QString& subject, const QString& body);

// The calls of an account that carry deal notes, newest first as given.
struct DealSheetEntry
{
    CallSession session;
    DealNotes notes;
};
QList<DealSheetEntry> dealSheetEntries(const QList<CallSession>& sessionsNewestFirst);
bool dealSheetVisible(bool salesPackEnabled, qsizetype entries);
// The sheet's rows: the first stored value wins for the single facts (no fall-through past a
// stored empty one), the lists gather over all calls (objections over the newest three).
QList<Row> dealSheetRows(const QList<DealSheetEntry>& entries);
// Keeps the first item of each lower-cased form, in order, in its own case; not trimmed.
QStringList unique(const QStringList& items);
QString dealSheetCaption(qsizetype calls);

} // namespace quillmere::SalesLogic

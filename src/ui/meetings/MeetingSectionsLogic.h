#pragma once

#include "records/ActionItem.h"
#include "records/CallSession.h"
#include "ui/design/QMColor.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmere::MeetingSectionsLogic {

// The rules of a meeting's summary, action items and facts over plain values.

inline constexpr char summaryLabel[] = "Summary";
inline constexpr char noTranscriptText[] =
    "No summary: this meeting couldn't be transcribed, so there's nothing to summarize.";
inline constexpr char summaryOnlyText[] =
    "The summary couldn't be generated. This meeting used Summary only, so its transcript was "
    "erased after processing and there's nothing left to summarize.";
inline constexpr char retryWhat[] = "Summary couldn't be generated";
inline constexpr char retryWhy[] = "The transcript below is unaffected — this only touches the "
                                   "summary and action items for this meeting.";
inline constexpr char retryLabel[] = "Retry";
inline constexpr char generatingText[] = "Generating summary…";

inline constexpr char actionItemsLabel[] = "Action items";
inline constexpr char sendText[] = "Send to Reminders";
inline constexpr char sendTooltip[] = "Send this to your Reminders app";
inline constexpr char sentText[] = "Sent";
inline constexpr char trashTooltip[] = "This wasn't a real action item";
inline constexpr char trashName[] = "Delete action item";
inline constexpr char deleteItemMessage[] =
    "Removes it from this meeting's action items. This doesn't affect anything already sent to "
    "Reminders.";

inline constexpr char factsLabel[] = "Add to knowledge base";
inline constexpr char needsReviewText[] = "Needs review";
inline constexpr char confirmText[] = "Confirm";
inline constexpr char discardText[] = "Discard";
inline constexpr char confirmedText[] = "Confirmed";

// What the summary section shows: the first rule that holds, in this order.
enum class SummaryContent { text, noTranscript, summaryOnly, retry, generating };
SummaryContent summaryContent(const CallSession& session);

// The done box of an item: its symbol, colour and what assistive technology reads.
struct DoneBox
{
    QString symbol;
    QMColor::Token color = QMColor::Token::borderStrong;
    QString accessibleName;
    friend bool operator==(const DoneBox&, const DoneBox&) = default;
};
DoneBox doneBox(bool done);

// The tags under an item's text: the owner, then "Due " and the due text as stored (the
// action items screen shows the owner only).
QStringList actionItemTags(const ActionItem& item, bool showDue);
// A divider follows every row but the last.
bool dividerAfter(qsizetype index, qsizetype count);
// `Delete "<text>"?`, the text as stored between straight quotes.
QString actionItemDeleteTitle(const std::optional<ActionItem>& item);

} // namespace quillmere::MeetingSectionsLogic

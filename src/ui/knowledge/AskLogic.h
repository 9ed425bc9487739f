#pragma once

#include "knowledge/QueryResult.h"

#include <QString>

#include <optional>

namespace quillmere::AskLogic {

inline constexpr char placeholder[] = "Ask anything…";
inline constexpr char sendName[] = "Ask";
inline constexpr char searchingName[] = "Searching";
inline constexpr char stillLookingText[] = "Still looking…";
inline constexpr char dismissText[] = "Dismiss";
inline constexpr char hintText[] = "Answers come from your knowledge base and past meetings.";
inline constexpr char clearText[] = "Clear";
inline constexpr char earlierText[] = "Earlier";
inline constexpr char noMatchText[] =
    "I couldn't find anything in your documents that answers this.";
inline constexpr char doubtText[] = "I couldn't find a direct answer to that in your documents.";
inline constexpr char closestText[] = "Show closest information";
inline constexpr char likelyText[] = "Likely answer \u2013 check the source";
inline constexpr char highText[] = "High confidence";
inline constexpr char sourcePrefix[] = "Source: ";
inline constexpr char closeName[] = "Close";
inline constexpr char closeTooltip[] = "Close (Esc)";

// Typed text as the screens test it: spaces and tabs trimmed from both ends, line breaks kept.
QString trimSpacesTabs(const QString& text);

bool sendEnabled(const QString& queryText);

enum class PendingArea { dots, stillLooking, hint, none };
PendingArea pendingArea(bool pending, bool pastQuietThreshold, bool historyEmpty);

// How one answer is drawn, by the first rule that holds: no match, the check doubts the answer,
// the check is still running, the tier.
struct ResultPresentation
{
    enum class Kind { noMatch, doubt, stack };
    enum class Pill { none, checking, likely, high };
    Kind kind = Kind::noMatch;
    Pill pill = Pill::none;
    QString text;
    std::optional<QString> sourceLine;
    bool card() const { return kind != Kind::stack; }
    friend bool operator==(const ResultPresentation&, const ResultPresentation&) = default;
};
ResultPresentation presentation(const QueryResult& result);

// What stands around the history entry at `index` (0 = newest).
struct EntryDecor
{
    bool earlierLabelBefore = false;
    double opacity = 1;
};
EntryDecor entryDecor(int index);

} // namespace quillmere::AskLogic

#pragma once

#include "app/LiveAutoAnswer.h"
#include "knowledge/QueryResult.h"
#include "ui/design/QMColor.h"

#include <QString>

#include <optional>

namespace quillmere {

// The rules of the live question cards and the ask row, free of widgets: how a card names where
// its question came from, what its answer area shows, and what the ask row may submit.
namespace LiveConversationLogic {

namespace Text {
inline constexpr char hint[] = "Questions the other person asks show up here with answers from "
                               "your documents. You can also ask your own below.";
inline constexpr char looking[] = "Looking in your documents\u2026";
inline constexpr char noMatch[] = "I couldn't find anything in your documents that answers this.";
inline constexpr char doubtful[] = "I couldn't find a direct answer to that in your documents.";
inline constexpr char showClosest[] = "Show closest information";
inline constexpr char highConfidence[] = "High confidence";
inline constexpr char likelyAnswer[] = "Likely answer \u2013 check the source";
inline constexpr char sourcePrefix[] = "Source: ";
inline constexpr char remove[] = "Remove";
inline constexpr char newQuestion[] = "New question";
inline constexpr char askPlaceholder[] = "Ask anything\u2026";
inline constexpr char ask[] = "Ask";
} // namespace Text

struct OriginLabel
{
    QString text;
    QString symbol; // empty: text only
    bool own = false;
    QMColor::Token color = QMColor::Token::accent;

    friend bool operator==(const OriginLabel&, const OriginLabel&) = default;
};
OriginLabel originLabel(LiveAutoAnswer::Origin origin);

struct AnswerView
{
    enum class Kind { looking, noMatch, doubtful, answer };
    enum class Pill { none, checking, confident, likely };

    Kind kind = Kind::looking;
    Pill pill = Pill::none;
    // The answer text, for the answer and inside the doubtful card's disclosure.
    QString answer;
    // The line under the answer; absent without a source.
    std::optional<QString> sourceLine;

    friend bool operator==(const AnswerView&, const AnswerView&) = default;
};
// The first rule that matches decides: no result, no match, a doubtful answer once checked,
// else the answer with its pill.
AnswerView answerView(const std::optional<QueryResult>& result);
QString pillLabel(AnswerView::Pill pill);

// The ask row's text trimmed of spaces (any width) and tabs at both ends, line breaks kept;
// none when nothing is left.
std::optional<QString> submittableText(const QString& text);
bool askEnabled(const QString& text);

} // namespace LiveConversationLogic
} // namespace quillmere

// The live question cards' rules over plain values: origin labels, the answer area, and what the
// ask row submits.

#include "ui/live/LiveConversationLogic.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::LiveConversationLogic;
using Kind = AnswerView::Kind;
using Pill = AnswerView::Pill;
using Origin = LiveAutoAnswer::Origin;

namespace {

QueryResult result(QueryPath path, const QString& answer, std::optional<QString> source,
                   bool mayNotAnswer = false, bool checkPending = false)
{
    QueryResult r;
    r.path = path;
    r.answer = answer;
    r.source = std::move(source);
    r.mayNotAnswer = mayNotAnswer;
    r.checkPending = checkPending;
    return r;
}

} // namespace

TEST(LiveConversationLogic, OriginLabels)
{
    EXPECT_EQ(originLabel(Origin::them), (OriginLabel{"Detected", "waveform.badge.magnifyingglass",
                                                      false, QMColor::Token::accent}));
    EXPECT_EQ(originLabel(Origin::youSaid),
              (OriginLabel{"You said", "mic", true, QMColor::Token::textMuted}));
    EXPECT_EQ(originLabel(Origin::typed),
              (OriginLabel{"You asked", "", true, QMColor::Token::textMuted}));
}

TEST(LiveConversationLogic, TheFirstMatchingRuleDecidesTheAnswerArea)
{
    const auto tier1 = QueryPath::tier1Instant;
    const auto tier2 = QueryPath::tier2Generated;
    const struct
    {
        const char* why;
        std::optional<QueryResult> result;
        AnswerView view;
    } cases[] = {
        {"still looking", std::nullopt, {Kind::looking, Pill::none, "", std::nullopt}},
        {"no match hides an error text and its source",
         result(QueryPath::noMatch, "Query failed: boom", "Prices.pdf"),
         {Kind::noMatch, Pill::none, "", std::nullopt}},
        {"no match even when flagged doubtful",
         result(QueryPath::noMatch, "x", std::nullopt, true, false),
         {Kind::noMatch, Pill::none, "", std::nullopt}},
        {"doubtful instant answer: the source with its prefix",
         result(tier1, "40 euros", "Prices.pdf", true, false),
         {Kind::doubtful, Pill::none, "40 euros", "Source: Prices.pdf"}},
        {"doubtful without a source",
         result(tier2, "maybe", std::nullopt, true, false),
         {Kind::doubtful, Pill::none, "maybe", std::nullopt}},
        {"check pending on an instant answer",
         result(tier1, "40 euros", "Prices.pdf", false, true),
         {Kind::answer, Pill::checking, "40 euros", "Prices.pdf"}},
        {"check pending on a generated answer",
         result(tier2, "About 40", "Prices.pdf", false, true),
         {Kind::answer, Pill::checking, "About 40", "Source: Prices.pdf"}},
        {"doubtful while the check is pending is still an answer",
         result(tier2, "About 40", std::nullopt, true, true),
         {Kind::answer, Pill::checking, "About 40", std::nullopt}},
        {"instant answer with a source",
         result(tier1, "40 euros", "Prices.pdf"),
         {Kind::answer, Pill::confident, "40 euros", "Prices.pdf"}},
        {"generated answer with a source",
         result(tier2, "About 40", "Prices.pdf"),
         {Kind::answer, Pill::likely, "About 40", "Source: Prices.pdf"}},
        {"generated answer without a source",
         result(tier2, "About 40", std::nullopt),
         {Kind::answer, Pill::likely, "About 40", std::nullopt}},
        {"an empty source is still a source",
         result(tier1, "40", ""),
         {Kind::answer, Pill::confident, "40", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const AnswerView view = answerView(c.result);
        EXPECT_EQ(view.kind, c.view.kind);
        EXPECT_EQ(view.pill, c.view.pill);
        EXPECT_EQ(view.answer, c.view.answer);
        EXPECT_EQ(view.sourceLine, c.view.sourceLine);
    }
    EXPECT_EQ(pillLabel(Pill::confident), "High confidence");
    EXPECT_EQ(pillLabel(Pill::likely), QString::fromUtf8("Likely answer \u2013 check the source"));
}

TEST(LiveConversationLogic, OnlySpacesAndTabsAreTrimmedBeforeSubmitting)
{
    const struct
    {
        const char* text;
        std::optional<QString> submitted;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t \t", std::nullopt},
        {"\u00a0\u2003", std::nullopt}, // spaces of other widths
        {"  q  ", "q"},
        {"\tWhat does it cost?\t ", "What does it cost?"},
        {"a  b", "a  b"},
        // Line breaks are the model's to trim: the button is enabled and the model adds nothing.
        {"\n", "\n"},
        {" \n\n ", "\n\n"},
        {" q\n", "q\n"},
        {"<b>bold</b> & more", "<b>bold</b> & more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(submittableText(text), c.submitted);
        EXPECT_EQ(askEnabled(text), c.submitted.has_value());
    }
}

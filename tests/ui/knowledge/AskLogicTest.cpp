#include "ui/knowledge/AskLogic.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::AskLogic;
using Kind = ResultPresentation::Kind;
using Pill = ResultPresentation::Pill;

TEST(AskLogic, OnlySpacesAndTabsAreTrimmed)
{
    const struct
    {
        const char* typed;
        const char* trimmed;
    } cases[] = {
        {"", ""},
        {" \t ", ""},
        {"  price? \t", "price?"},
        {"\n\n", "\n\n"},
        {" \nprice\n ", "\nprice\n"},
        {"a b", "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(trimSpacesTabs(QString::fromUtf8(c.typed)), QString::fromUtf8(c.trimmed));
        EXPECT_EQ(sendEnabled(QString::fromUtf8(c.typed)), *c.trimmed != '\0');
    }
}

TEST(AskLogic, PendingAreaShowsOneThing)
{
    EXPECT_EQ(pendingArea(true, false, true), PendingArea::dots);
    EXPECT_EQ(pendingArea(true, false, false), PendingArea::dots);
    EXPECT_EQ(pendingArea(true, true, false), PendingArea::stillLooking);
    EXPECT_EQ(pendingArea(false, true, true), PendingArea::hint);
    EXPECT_EQ(pendingArea(false, false, false), PendingArea::none);
}

TEST(AskLogic, TheFirstRuleThatHoldsDecidesHowAnAnswerShows)
{
    const auto result = [](QueryPath path, bool mayNotAnswer, bool checkPending,
                           std::optional<QString> source, QString answer = "Forty euros.") {
        QueryResult r;
        r.path = path;
        r.answer = answer;
        r.source = source;
        r.mayNotAnswer = mayNotAnswer;
        r.checkPending = checkPending;
        return r;
    };
    const QString noMatch = QString::fromUtf8(noMatchText);
    const struct
    {
        const char* why;
        QueryResult result;
        ResultPresentation shown;
    } cases[] = {
        {"no match with its own sentence, flags ignored",
         result(QueryPath::noMatch, true, true, "Prices.pdf", "Not in the documents."),
         {Kind::noMatch, Pill::none, "Not in the documents.", std::nullopt}},
        {"no match without a sentence",
         result(QueryPath::noMatch, false, false, std::nullopt, ""),
         {Kind::noMatch, Pill::none, noMatch, std::nullopt}},
        {"the check doubts the answer",
         result(QueryPath::tier1Instant, true, false, "Prices.pdf"),
         {Kind::doubt, Pill::none, "Forty euros.", "Source: Prices.pdf"}},
        {"a pending check wins over a doubt already set",
         result(QueryPath::tier1Instant, true, true, "Prices.pdf"),
         {Kind::stack, Pill::checking, "Forty euros.", "Source: Prices.pdf"}},
        {"a pending check wins over the tier",
         result(QueryPath::tier2Generated, false, true, std::nullopt),
         {Kind::stack, Pill::checking, "Forty euros.", std::nullopt}},
        {"tier 2 with its source",
         result(QueryPath::tier2Generated, false, false, "Prices.pdf"),
         {Kind::stack, Pill::likely, "Forty euros.", "Source: Prices.pdf"}},
        {"tier 1 shows the bare source",
         result(QueryPath::tier1Instant, false, false, "Prices.pdf"),
         {Kind::stack, Pill::high, "Forty euros.", "Prices.pdf"}},
        {"tier 1 without source",
         result(QueryPath::tier1Instant, false, false, std::nullopt),
         {Kind::stack, Pill::high, "Forty euros.", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const ResultPresentation shown = presentation(c.result);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.card(), c.shown.kind != Kind::stack);
    }
    EXPECT_EQ(QString::fromUtf8(likelyText),
              QStringLiteral("Likely answer \u2013 check the source"));
}

TEST(AskLogic, EarlierStandsOnceAboveTheSecondEntry)
{
    EXPECT_FALSE(entryDecor(0).earlierLabelBefore);
    EXPECT_EQ(entryDecor(0).opacity, 1.0);
    EXPECT_TRUE(entryDecor(1).earlierLabelBefore);
    for (int index : {1, 2, 30}) {
        EXPECT_EQ(entryDecor(index).opacity, 0.7);
        EXPECT_EQ(entryDecor(index).earlierLabelBefore, index == 1);
    }
}

/*
 * Checks how a question that asks several things is split into parts that can each be searched
 * alone; an empty list means it is not split.
 */
#include "knowledge/retrieval/SubQuestions.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(SubQuestions, SplitsQuestionsThatAskSeveralThings)
{
    // An opening that is no question, such as "Regarding the Pro plan", is put before each part.
    // If the opening is itself a question, it becomes the first part and also leads the later
    // ones, so "it" keeps its meaning.
    const struct
    {
        const char* question;
        QStringList parts;
    } cases[] = {
        {"What is the price and how many seats are included?",
         {"What is the price", "What is the price -- how many seats are included"}},
        {"Regarding the Pro plan, which features are included, and what does it cost?",
         {"Regarding the Pro plan -- which features are included",
          "Regarding the Pro plan -- what does it cost"}},
        {"Is it secure, and is it fast?", {"Is it secure", "Is it secure -- is it fast"}},
        {"What is it and why?", {}},
        {"Price, and what is the discount?", {}},
        {"Which one, and what?", {}},
        {"How long is setup; who runs it; can we start Monday?",
         {"How long is setup", "How long is setup -- who runs it",
          "How long is setup -- can we start Monday"}},
        {"Tell me -- what is included -- WHERE is it hosted?",
         {"Tell me -- what is included", "Tell me -- WHERE is it hosted"}},
        {"What does it cost", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        EXPECT_EQ(subQuestions(QString::fromUtf8(c.question)), c.parts);
    }
}

/*
 * Checks both ends of asking a model to reword a question in another language: the prompt that is
 * sent, and the clean phrasings read from the lines of its reply.
 */
#include "knowledge/retrieval/RenderingText.h"

#include <gtest/gtest.h>

using namespace quillmere;

TEST(RenderingText, Prompt)
{
    const QString prompt = RenderingText::prompt("Vad kostar det?", "English", 3);
    EXPECT_TRUE(prompt.startsWith("Translate this question into English. Give up to 3 different "
                                  "English phrasings someone might use"));
    EXPECT_TRUE(prompt.endsWith("Reply with the questions only.\n\nVad kostar det?"));
    // The fixed wording around the question is pinned by its length, so an edit in the middle of
    // the prompt that changes the length shows up as well.
    EXPECT_EQ(prompt.size() - QString("Vad kostar det?").size(), 303);
}

TEST(RenderingText, PhrasingsFromReplies)
{
    const QString question = QString(20, u'q'); // 20 characters: lines must be shorter than 100
    // Digits and marks are stripped from both ends of a line: "version 2" loses its 2, but in
    // "version 2?" the question mark protects it. A line of only marks, such as "* **", leaves
    // nothing and is skipped. The count keeps the first phrasings in reply order.
    const struct
    {
        const char* why;
        const char* reply;
        int count;
        QStringList phrasings;
    } cases[] = {
        {"list markers",
         "1. How much is it?\n2) What does it cost?\n- What is the price?",
         3,
         {"How much is it?", "What does it cost?", "What is the price?"}},
        {"quotes",
         "\u201CIs there a free plan?\u201D\n\u00ABWhat about trials?\u00BB\n\"Free?\"",
         3,
         {"Is there a free plan?", "What about trials?", "Free?"}},
        {"trailing digits",
         "Does it support version 2\nDoes it support version 2?",
         3,
         {"Does it support version", "Does it support version 2?"}},
        {"empty and blank lines", "\n   \n* **\nOne?\n\n", 3, {"One?"}},
        {"count", "A?\nB?\nC?\nD?", 2, {"A?", "B?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(RenderingText::phrasings(QString::fromUtf8(c.reply), question, c.count),
                  c.phrasings);
    }

    // 98 + 1 = 99 characters is just short enough; 99 + 1 = 100 is not.
    const QString kept = QString(98, u'x') + u'?';
    const QString dropped = QString(99, u'x') + u'?';
    EXPECT_EQ(RenderingText::phrasings(dropped + u'\n' + kept, question, 3), QStringList{kept});
    // Lengths count what the user sees: an "é" written as e + accent is one character.
    const QString decomposed =
        QString(49, u'x') +
        QString(50, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301"));
    // 49 + 50 = 99 visible characters, though the string holds 149 UTF-16 units.
    EXPECT_EQ(RenderingText::phrasings(decomposed, question, 3), QStringList{decomposed});
}

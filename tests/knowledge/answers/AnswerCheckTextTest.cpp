/*
 * Pins the wording, the JSON schema and the reply parsing used to ask a model whether an answer
 * states the fact that was asked for. Parsing leans towards no doubt: only a JSON object whose
 * "same" is the boolean false raises one.
 */
#include "knowledge/answers/AnswerCheckText.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quillmere;

TEST(AnswerCheckText, PromptPieces)
{
    const QString prompt = AnswerCheckText::prompt("Q?", "A.");
    const auto question = prompt.indexOf("Q?");
    const auto answer = prompt.indexOf("A.", question);
    // The fixed offsets catch accidental edits to the prompt: 137 characters come before the
    // question and 575 follow the two-character answer.
    EXPECT_EQ(question, 137);
    EXPECT_EQ(prompt.mid(question + 2, answer - question - 2), "\nAnswer: ");
    EXPECT_EQ(prompt.size() - answer - 2, 575);
    EXPECT_TRUE(prompt.endsWith("the answer says the material doesn't state it."));
}

TEST(AnswerCheckText, Schema)
{
    const QJsonObject schema = AnswerCheckText::schema();
    EXPECT_EQ(schema["type"], "object");
    EXPECT_EQ(schema["required"].toArray(), (QJsonArray{"asked", "stated", "same"}));
    EXPECT_EQ(schema["properties"]["same"]["type"], "boolean");
    EXPECT_EQ(schema["properties"]["asked"]["type"], "string");
}

TEST(AnswerCheckText, DoubtsOnlyWhenTheModelSaysDifferent)
{
    // The string "false", the number 0, a missing key and an object wrapped in an array all count
    // as no doubt, while whitespace around a valid object is harmless.
    const struct
    {
        const char* reply;
        bool doubts;
    } cases[] = {
        {R"({"asked":"seats","stated":"locations","same":false})", true},
        {R"({"asked":"seats","stated":"seats","same":true})", false},
        {R"({"same":"false"})", false},
        {R"({"same":0})", false},
        {R"({"asked":"x"})", false},
        {R"([{"same":false}])", false},
        {"not json", false},
        {"", false},
        {R"(  {"same":false}  )", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(AnswerCheckText::doubtsFromReply(c.reply), c.doubts);
    }
}

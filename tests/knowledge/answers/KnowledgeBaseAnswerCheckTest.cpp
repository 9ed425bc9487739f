/*
 * Runs the answer check through the knowledge base against scripted chat replies, from the
 * question to the final verdict. A doubt comes only from a clear statement that the facts differ;
 * malformed replies, HTTP errors and an answer server that can't start all leave the answer
 * standing. The fixture is set before make() builds the knowledge base.
 */
#include "knowledge/KnowledgeTestSupport.h"

using namespace quillmere;
using namespace quillmere::test;

namespace {
using KnowledgeBaseAnswerCheckTest = KnowledgeBaseHarness;
} // namespace

TEST_F(KnowledgeBaseAnswerCheckTest, DoubtsOnlyWhenTheModelSaysTheFactDiffers)
{
    // The newline after the question closes the match, so a rule for "Q1" would not also fire for
    // a longer question that begins the same way.
    const auto rule = [](const char* question, QJsonValue content) {
        return QJsonObject{{"contains", QStringLiteral("Question: %1\n").arg(question)},
                           {"content", content}};
    };
    setFixture(
        {{"chat",
          QJsonObject{
              {"rules",
               QJsonArray{
                   rule("Q1", QJsonObject{{"asked", "employees"},
                                          {"stated", "locations"},
                                          {"same", false}}),
                   rule("Q2", QJsonObject{{"asked", "price"}, {"stated", "price"}, {"same", true}}),
                   rule("Q3", R"({"asked":"a","stated":"b","same":"false"})"),
                   rule("Q4", "not json at all"),
                   rule("Q5", QJsonArray{QJsonObject{{"same", false}}}),
                   QJsonObject{{"contains", "Question: Q6\n"},
                               {"status", 500},
                               {"body", "<html>busy</html>"}},
               }}}}});
    make({});
    const struct
    {
        const char* question;
        bool doubts;
    } cases[] = {{"Q1", true},  {"Q2", false}, {"Q3", false},
                 {"Q4", false}, {"Q5", false}, {"Q6", false}};
    // Q1 is the only reply with a boolean false in an object. Q3 has it as a string, Q5 inside an
    // array, and Q6 fails with status 500, which must not reach the caller as an exception.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        EXPECT_EQ(await(knowledgeBase->doubtsAnswer(c.question, "Up to 25 locations.")), c.doubts);
    }

    const QJsonObject body = requests("/v1/chat/completions").first();
    EXPECT_EQ(body.value("max_tokens").toInt(), 1500);
    const QJsonObject format = body.value("response_format").toObject();
    EXPECT_EQ(format.value("type"), "json_schema");
    EXPECT_EQ(format.value("json_schema").toObject().value("name"), "check");
    EXPECT_TRUE(body.value("messages")
                    .toArray()
                    .first()
                    .toObject()
                    .value("content")
                    .toString()
                    .startsWith("A user asked a question and got an answer."));
    // The use of the server may be released a little after the answer is returned, so the count is
    // polled before it is checked. A count stuck above zero would mean a request never gave up its
    // hold.
    test::waitUntil([&] { return gen->activeUses() == 0; }, 2000);
    EXPECT_EQ(gen->activeUses(), 0);
}

TEST_F(KnowledgeBaseAnswerCheckTest, AnAnswerServerThatCannotStartRaisesNoDoubt)
{
    make({.genMissing = true});
    EXPECT_FALSE(await(knowledgeBase->doubtsAnswer("How many employees?", "25 locations.")));
}

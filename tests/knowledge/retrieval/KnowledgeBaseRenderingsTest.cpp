/*
 * Tests the translation of a question into phrasings in other languages and the embedding of those
 * phrasings. The chat server is asked once per language, its numbered reply is split into lines,
 * and each phrasing kept is embedded and returned with its vector. Failure or cancellation along
 * the way has to end in an empty result, with nothing embedded and no server use left open.
 */
#include "knowledge/KnowledgeTestSupport.h"

#include <QTimer>

using namespace quillmere;
using namespace quillmere::test;

namespace {

using KnowledgeBaseRenderingsTest = KnowledgeBaseHarness;

// Wraps a single rule in the fixture layout for the chat server. The rule says which prompt text
// it matches and how to answer.
QJsonObject chatReplying(const QJsonObject& rule)
{
    return {{"chat", QJsonObject{{"rules", QJsonArray{rule}}}}};
}

} // namespace

TEST_F(KnowledgeBaseRenderingsTest, PhrasingsPerLanguageAreEmbeddedInOrder)
{
    setFixture(
        chatReplying({{"contains", "Translate this question"},
                      {"content", "1. First phrasing?\n2. Second phrasing?\n3. Third phrasing?"}}));
    make({});

    auto one = await(knowledgeBase->renderedVectors("Vad kostar det?", {"en"}));
    ASSERT_EQ(one.size(), 3);
    EXPECT_EQ(one[2].first, "Third phrasing?");
    EXPECT_EQ(one[0].second.size(), 768u);
    EXPECT_EQ(embeddedQueries().size(), 3);

    // With two languages the limit falls from three phrasings to two each. The fixture still
    // replies with three lines, so the third is cut and four texts remain, in the order of the
    // languages.
    auto two = await(knowledgeBase->renderedVectors("Vad kostar det?", {"en", "de"}));
    QStringList texts;
    for (const auto& [text, vector] : two)
        texts.append(text);
    EXPECT_EQ(texts, (QStringList{"First phrasing?", "Second phrasing?", "First phrasing?",
                                  "Second phrasing?"}));
    // The second call embeds its four texts anew, although two of them were embedded by the first
    // call: 3 + 4 = 7.
    EXPECT_EQ(embeddedQueries().size(), 3 + 4);
    const QStringList asked = prompts("Translate this question into ");
    ASSERT_EQ(asked.size(), 3);
    // Searches the whole list, so the check does not depend on which language was asked first.
    EXPECT_TRUE(asked.contains(
        "Translate this question into German. Give up to 2 different German phrasings someone "
        "might use for the same question, using common business and software terms, one per "
        "line, most literal first. Keep names, product names, numbers and version numbers "
        "exactly as written. Reply with the questions only.\n\nVad kostar det?"));
    for (const QJsonObject& body : requests("/v1/chat/completions"))
        EXPECT_EQ(body.value("max_tokens").toInt(), 160);

    // A code outside the catalog is asked for in English.
    await(knowledgeBase->rendered("Vad kostar det?", "xx", 3));
    EXPECT_TRUE(
        prompts("Translate this question into English. Give up to 3 different English ").size() >=
        2);
}

TEST_F(KnowledgeBaseRenderingsTest, FailuresGiveNoRenderings)
{
    setFixture(chatReplying({{"contains", "Translate this question"},
                             {"status", 500},
                             {"body", "<html>Internal Server Error</html>"}}));
    make({});
    EXPECT_TRUE(await(knowledgeBase->rendered("Vad kostar det?", "en", 3)).isEmpty());
    EXPECT_TRUE(await(knowledgeBase->renderedVectors("Vad kostar det?", {"en"})).isEmpty());
    // Without phrasings there must be no embedding request at all.
    EXPECT_TRUE(requests("/embedding").isEmpty());
    TearDown();

    // The answer server cannot start.
    setFixture({});
    make({.genMissing = true});
    EXPECT_TRUE(await(knowledgeBase->renderedVectors("Vad kostar det?", {"en"})).isEmpty());
    EXPECT_EQ(gen->activeUses(), 0);
}

TEST_F(KnowledgeBaseRenderingsTest, CancelledWhileGeneratingGivesNothing)
{
    setFixture(chatReplying({{"contains", "Translate this question"},
                             {"delayMs", 1500},
                             {"content", "1. First phrasing?"}}));
    make({});
    std::stop_source stop;
    // Start the answer server first, so the cancellation falls inside the request.
    await(gen->acquire());
    // Fires at 300 ms, well inside the 1500 ms reply delay. The lambda refers to the local stop
    // source, which outlives the wait below.
    QTimer::singleShot(300, [&] { stop.request_stop(); });
    const auto renderings =
        await(knowledgeBase->renderedVectors("Vad kostar det?", {"en"}, stop.get_token()));
    EXPECT_TRUE(renderings.isEmpty());
    EXPECT_TRUE(requests("/embedding").isEmpty());
    // Covers the use taken by acquire() above as well as the cancelled request.
    EXPECT_EQ(gen->activeUses(), 0);
    EXPECT_EQ(embed->activeUses(), 0);
}

/*
 * Checks how a call transcript becomes a summary: turns are formatted to text, the text goes into
 * a prompt, the prompt goes out as one chat request, and the JSON reply is parsed. The formatting,
 * prompt and parsing tests call those steps directly. The exchange tests drive the whole coroutine
 * with test::await, first against a fake server on a local port, then against a server that is
 * started on demand. The selection in CallLanguages is shared state that shapes the prompt and
 * outlives a test, so tests that depend on it set it first.
 */
#include "postcall/MeetingSummarizer.h"

#include "PostCallTestSupport.h"
#include "records/CallLanguages.h"
#include "runtime/ModelServerClient.h"
#include "support/Await.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <stop_token>

using namespace quillmere;
using MeetingSummarizer::SummarizerError;

namespace {

// The ids are new on each call, so two calls give different turns but the same formatted text. The
// request test relies on this when it builds its expected prompt from a second call.
QList<TranscriptTurn> transcript()
{
    return {{QUuid::createUuid(), "You", "Can you send the quote?", 0, 2},
            {QUuid::createUuid(), QStringLiteral("\u2014"), "Recording paused", 3, 3},
            {QUuid::createUuid(), "Them", "Yes, by Friday.", 4, 5}};
}

// Runs the task to its end and tells whether it ended in Error. An exception of another type is
// not caught here, so it breaks the test instead of passing for an ordinary false.
template <typename Error, typename T> bool fails(QCoro::Task<T>&& task)
{
    try {
        test::await(std::move(task));
    } catch (const Error&) {
        return true;
    }
    return false;
}

} // namespace

TEST(MeetingSummarizer, PromptWithAndWithoutLanguageLine)
{
    CallLanguages::setSelected({"en"});
    const QString text = MeetingSummarizer::format(transcript());
    EXPECT_EQ(text,
              QStringLiteral(
                  "You: Can you send the quote?\n\u2014: Recording paused\nThem: Yes, by Friday."));

    // With English as the sole selected language nothing stands between the instructions and the
    // transcript. The instructions are 1130 UTF-16 units long, so a rewording that changes their
    // length must change this number in each place below.
    const QString english = MeetingSummarizer::buildPrompt(text, "en");
    EXPECT_EQ(english.indexOf("\n\nTranscript:\n"), 1130);
    EXPECT_TRUE(english.startsWith("Summarize this meeting transcript, extract action items"));
    EXPECT_TRUE(english.endsWith("\n\nTranscript:\n" + text));

    // The language line is inserted exactly where the instructions end: the first 1130 units stay
    // the same and the transcript follows the added line. German gets the line although it is not
    // among the selected languages.
    const QString german = MeetingSummarizer::buildPrompt(text, "de");
    EXPECT_EQ(german.left(1130), english.left(1130));
    EXPECT_EQ(german.mid(1130),
              "\n        - Language: Write your entire response in German. Keep names, product "
              "names, numbers and amounts exactly as they appear in the source. This applies to "
              "the summary, every action item and every fact.\n\nTranscript:\n" +
                  text);

    // Once a second language is selected, English has to be asked for by name as well.
    CallLanguages::setSelected({"en", "sv"});
    EXPECT_TRUE(MeetingSummarizer::buildPrompt(text, "en")
                    .mid(1130)
                    .startsWith("\n        - Language: Write your entire response in English."));
    // An unknown code adds no language line, even with two languages selected.
    EXPECT_EQ(MeetingSummarizer::buildPrompt(text, "xx").indexOf("\n\nTranscript:\n"), 1130);
    CallLanguages::setSelected({"en"});
}

TEST(MeetingSummarizer, ParsesReplies)
{
    // Five items go in and three come out: the one with blank text and the one without a text are
    // dropped, while the others are kept in order with their strings trimmed.
    const auto summary = MeetingSummarizer::parse(
        R"j({"summary": "  Quote discussed.\n", "action_items": [)j"
        R"j({"text": " Send quote ", "owner": "Ann (Speaker 2)", "due": " Friday "},)j"
        R"j({"text": "   ", "owner": "Bob", "due": ""},)j"
        R"j({"text": "Call back", "owner": "  ", "due": "  "},)j"
        R"j({"owner": "Bob"},)j"
        R"j({"text": "Book demo", "owner": "Them and Bob", "due": 5}],)j"
        R"j("durable_facts": ["Team of 12", "  ", " Uses Jira "]})j");
    EXPECT_EQ(summary.summary, "Quote discussed.");
    ASSERT_EQ(summary.actionItems.size(), 3);
    EXPECT_EQ(summary.actionItems[0].text, "Send quote");
    EXPECT_EQ(summary.actionItems[0].owner, "Ann (Speaker 2)");
    EXPECT_EQ(summary.actionItems[0].due, "Friday");
    EXPECT_FALSE(summary.actionItems[0].done);
    EXPECT_EQ(summary.actionItems[1].text, "Call back");
    EXPECT_FALSE(summary.actionItems[1].owner);
    // Blank owners and due dates become absent values, not empty strings.
    EXPECT_FALSE(summary.actionItems[1].due);
    EXPECT_EQ(summary.actionItems[2].owner, "Them and Bob");
    // The number 5 as a due date counts as no date; it does not reject the item or the reply.
    EXPECT_FALSE(summary.actionItems[2].due);
    EXPECT_NE(summary.actionItems[0].id, summary.actionItems[1].id);
    ASSERT_EQ(summary.extractedFacts.size(), 2);
    EXPECT_EQ(summary.extractedFacts[1].text, "Uses Jira");
    EXPECT_FALSE(summary.extractedFacts[0].confirmed);
    EXPECT_FALSE(summary.dealNotes);

    // One entry that is not a string discards the whole list of facts, "a" included, while the
    // rest of the reply stands. An empty summary string is accepted too.
    const auto lenient = MeetingSummarizer::parse(
        R"j({"summary": "", "action_items": [], "durable_facts": ["a", 1]})j");
    EXPECT_EQ(lenient.summary, "");
    EXPECT_TRUE(lenient.extractedFacts.isEmpty());
    EXPECT_TRUE(MeetingSummarizer::parse(R"j({"summary": "s", "action_items": []})j")
                    .extractedFacts.isEmpty());

    // Summary and action items are strict where facts are lenient: a wrong type or a missing
    // summary rejects the reply. So does text around the JSON, such as a code fence or a lead-in
    // sentence.
    for (const char* bad : {
             R"j({"summary": "s", "action_items": [1]})j",
             R"j({"summary": "s", "action_items": {}})j",
             R"j({"summary": 3, "action_items": []})j",
             R"j({"action_items": []})j",
             "```json\n{\"summary\": \"s\", \"action_items\": []}\n```",
             "Here it is: {\"summary\": \"s\", \"action_items\": []}",
             "[]",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(MeetingSummarizer::parse(QString::fromUtf8(bad)), SummarizerError);
    }
}

TEST(MeetingSummarizer, GenericOwnerLabels)
{
    // Case, the space before the bracket and the spaces inside it make no difference, and the
    // label may be a letter or a number of more than one digit.
    for (const char* generic : {"Them", "THEM", "Speaker B", "speaker 2", "(Speaker 2)",
                                "Them (Speaker B)", "them(speaker b)", "Them ( Speaker 12 )"}) {
        SCOPED_TRACE(generic);
        EXPECT_TRUE(MeetingSummarizer::isGenericOwner(generic));
    }
    // A real name before the label, further words after "Them", or "Speaker" without a letter or
    // number makes the owner count as named.
    for (const char* named : {"Ann (Speaker 2)", "Them and Bob", "Speaker", "Bob", "Speakers B"}) {
        SCOPED_TRACE(named);
        EXPECT_FALSE(MeetingSummarizer::isGenericOwner(named));
    }
}

TEST(MeetingSummarizer, SendsOneSchemaRequest)
{
    CallLanguages::setSelected({"en"});
    test::FakeAnswerServer fake;
    fake.reply(R"j({"summary": "Done.", "action_items": [], "durable_facts": []})j");
    const auto summary =
        test::await(MeetingSummarizer::summarize(transcript(), QStringLiteral("en"), fake.port()));
    EXPECT_EQ(summary.summary, "Done.");

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].contentType, "application/json");
    const QJsonObject body = requests[0].body;
    // QJsonObject gives its keys in alphabetical order, so the expected list must be sorted as
    // well.
    EXPECT_EQ(body.keys(),
              (QStringList{"max_tokens", "messages", "response_format", "temperature"}));
    EXPECT_EQ(body.value("max_tokens"), 3000);
    EXPECT_EQ(body.value("temperature"), 0);
    EXPECT_EQ(
        body.value("messages"),
        (QJsonArray{QJsonObject{{"role", "user"},
                                {"content", MeetingSummarizer::buildPrompt(
                                                MeetingSummarizer::format(transcript()), "en")}}}));
    EXPECT_EQ(body.value("response_format"),
              (QJsonObject{
                  {"type", "json_schema"},
                  {"json_schema", QJsonObject{{"name", "meeting_summary"},
                                              {"schema", MeetingSummarizer::responseSchema()}}}}));
    const QJsonObject schema = MeetingSummarizer::responseSchema();
    EXPECT_EQ(schema.value("required"), (QJsonArray{"summary", "action_items", "durable_facts"}));
    EXPECT_EQ(schema["properties"]["action_items"]["items"]["required"],
              (QJsonArray{"text", "owner", "due"}));
    EXPECT_FALSE(schema.contains("additionalProperties"));
}

TEST(MeetingSummarizer, FailuresOfTheExchange)
{
    test::FakeAnswerServer fake;
    // An error status is a reply like any other: its body decides.
    fake.replyRaw(R"j({"error": {"code": 500, "message": "boom"}})j", 500);
    EXPECT_TRUE(
        fails<SummarizerError>(MeetingSummarizer::summarize(transcript(), "en", fake.port())));
    fake.reply(R"j({"summary": "Used anyway.", "action_items": []})j", 500);
    EXPECT_EQ(test::await(MeetingSummarizer::summarize(transcript(), "en", fake.port())).summary,
              "Used anyway.");
    // Each body breaks one level deeper: no JSON, no choice, a choice that is no object, content
    // that is no string. All of them must end in the same error type.
    for (const std::string body : {"not json", R"j({"choices": []})j", R"j({"choices": [1]})j",
                                   R"j({"choices": [{"message": {"content": 5}}]})j"}) {
        fake.replyRaw(body);
        EXPECT_TRUE(
            fails<SummarizerError>(MeetingSummarizer::summarize(transcript(), "en", fake.port())))
            << body;
    }
    // An empty transcript is refused before anything is sent, which the unchanged request count
    // shows.
    const auto before = fake.requests().size();
    EXPECT_TRUE(fails<SummarizerError>(MeetingSummarizer::summarize({}, "en", fake.port())));
    EXPECT_EQ(fake.requests().size(), before);

    // Nothing listens on the free port, so the failure belongs to the connection and comes as
    // TransportError, which callers can tell from a bad reply.
    EXPECT_TRUE(fails<ModelServerClient::TransportError>(
        MeetingSummarizer::summarize(transcript(), "en", test::freePort())));
}

TEST(MeetingSummarizer, StopAbortsTheRequestAtOnce)
{
    test::FakeAnswerServer fake;
    fake.setDelay(2500);
    std::stop_source stop;
    // The stop comes at 100 ms while the reply is held back for 2500 ms. The limit of 1500 ms
    // below lies between the two, so it can be met only if the wait is cut short.
    QTimer::singleShot(100, [&] { stop.request_stop(); });
    QElapsedTimer clock;
    clock.start();
    try {
        test::await(
            MeetingSummarizer::summarize(transcript(), "en", fake.port(), stop.get_token()));
        ADD_FAILURE() << "no error";
    } catch (const ModelServerClient::TransportError& error) {
        EXPECT_TRUE(error.cancelled());
    }
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST(MeetingSummarizer, TakesAndGivesBackOneUseOfTheServer)
{
    test::StandinAnswerServer answer;
    answer.setChatRules(QJsonArray{QJsonObject{
        {"contains", "Summarize this meeting"},
        {"content", QJsonObject{{"summary", "Quote by Friday."},
                                {"action_items", QJsonArray{QJsonObject{{"text", "Send quote"},
                                                                        {"owner", "Them"},
                                                                        {"due", "Friday"}}}},
                                {"durable_facts", QJsonArray{"Team of 12"}}}}}});
    OnDemandModelServer& gen = *answer.server;

    const auto summary = test::await(MeetingSummarizer::summarize(transcript(), "en", gen));
    EXPECT_EQ(summary.summary, "Quote by Friday.");
    ASSERT_EQ(summary.actionItems.size(), 1);
    // "Them" is a generic label, so the item is kept without an owner.
    EXPECT_FALSE(summary.actionItems[0].owner);
    EXPECT_EQ(summary.extractedFacts.size(), 1);
    // The use is given back when the task ends, but the server runs on until its idle stop, which
    // the next check waits for.
    EXPECT_EQ(gen.activeUses(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !gen.server()->isRunning(); }, 5000))
        << "the idle stop was not scheduled";

    // An empty transcript still starts the server first, then fails without a request.
    EXPECT_TRUE(fails<SummarizerError>(MeetingSummarizer::summarize({}, "en", gen)));
    EXPECT_TRUE(gen.server()->isRunning());
    // The failing path must give its use back too, or the idle stop awaited below could not come.
    EXPECT_EQ(gen.activeUses(), 0);
    EXPECT_EQ(answer.chatRequests(1).size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !gen.server()->isRunning(); }, 5000));
}

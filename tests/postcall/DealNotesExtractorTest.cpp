#include "postcall/DealNotesExtractor.h"

#include "PostCallTestSupport.h"
#include "records/CallLanguages.h"
#include "runtime/ModelServerClient.h"
#include "support/Await.h"

#include <gtest/gtest.h>

using namespace quillmere;
using DealNotesExtractor::Failure;

namespace {

// Serves as the speaker of the paused turn, so the expected prompt line is this dash, a colon and
// the turn's text.
const QString marker = QStringLiteral("\u2014");

QList<TranscriptTurn> transcript()
{
    return {{QUuid::createUuid(), "Them", "We need it live by March", 0, 2}};
}

// Takes over the task and runs it to its end. Only an Error gives true; another exception type
// escapes and fails the test, so a wrong kind of failure is not mistaken for the expected one.
template <typename Error, typename T> bool fails(QCoro::Task<T>&& task)
{
    try {
        test::await(std::move(task));
    } catch (const Error&) {
        return true;
    }
    return false;
}

// Waits for the posted release.
bool usesDropTo(const OnDemandModelServer& gen, int uses)
{
    // The count can still be up when the awaited task returns, so it is polled for up to five
    // seconds. A timeout gives false, which the caller's EXPECT reports.
    return test::waitUntil([&] { return gen.activeUses() == uses; }, 5000);
}

} // namespace

TEST(DealNotes, IsEmpty)
{
    EXPECT_TRUE(DealNotes{}.isEmpty());
    // An empty string counts as empty just like nullopt, but the single space below does not:
    // isEmpty does no trimming, which is left to parse.
    EXPECT_TRUE((DealNotes{"", std::nullopt, "", {}, {}, {}, ""}).isEmpty());
    EXPECT_FALSE((DealNotes{" ", {}, {}, {}, {}, {}, {}}).isEmpty());
    EXPECT_FALSE((DealNotes{{}, {}, {}, {}, {}, {"Price"}, {}}).isEmpty());
    EXPECT_FALSE((DealNotes{{}, {}, {}, {}, {}, {}, "Demo"}).isEmpty());
}

TEST(DealNotesExtractor, ParsesAReplyFieldByField)
{
    // Values are trimmed and then dropped if blank, so "  Not mentioned. " becomes nullopt, while
    // 'TBD' survives with its quotes. In lists the rule applies per entry: "Tom" is a blank word
    // and goes, "Tom (CFO)" stays. A next step that starts with its own key and a colon is dropped
    // whole, not stripped of the label.
    const DealNotes notes = DealNotesExtractor::parse(QStringLiteral(
        R"j({"need": "  Not mentioned. ", "budget": "N/A", "timeline": "'TBD'",
            "decision_makers": ["Tom", "Tom (CFO)", " "], "competitors": "none",
            "objections": [], "next_step": "next_step: call Friday"})j"));
    EXPECT_EQ(
        notes,
        (DealNotes{std::nullopt, std::nullopt, "'TBD'", {"Tom (CFO)"}, {}, {}, std::nullopt}));

    // Types are strict: the number 5 empties the whole decision maker list, including the valid
    // "Ann (CEO)", and a numeric budget becomes nullopt. Duplicates are kept, so "Rival" appears
    // twice.
    const DealNotes kept = DealNotesExtractor::parse(QStringLiteral(
        R"j({"need": "\n CRM for 40 agents ", "timeline": "Q3: go live", "next_step": "—",
            "competitors": ["Rival", "Rival", "  Other  "], "decision_makers": ["Ann (CEO)", 5],
            "objections": null, "budget": 20000})j"));
    EXPECT_EQ(kept, (DealNotes{"CRM for 40 agents",
                               std::nullopt,
                               "Q3: go live",
                               {},
                               {"Rival", "Rival", "Other"},
                               {},
                               QStringLiteral("\u2014")}));

    EXPECT_TRUE(DealNotesExtractor::parse("{}").isEmpty());
    // Missing fields are fine, but the reply must be a bare JSON object. A code fence, an array, a
    // plain string or non-JSON throws instead of giving empty notes.
    for (const char* bad : {"```json\n{}\n```", "[]", "not json", "\"need\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DealNotesExtractor::parse(QString::fromUtf8(bad)), Failure);
    }
}

TEST(DealNotesExtractor, BlankRule)
{
    // Matching ignores case, surrounding quotes and a closing full stop, and covers several
    // languages. A field name followed by a colon and a space makes the value blank whatever comes
    // after it.
    for (const char* blank : {"[]", "none []", "Budget: about 20k", "need: x", "\"None\"", "..",
                              "EJ NÄMNT", "nicht erwähnt", "Nessuno.", "-", "tom", "n/a"}) {
        SCOPED_TRACE(blank);
        EXPECT_TRUE(DealNotesExtractor::isBlank(QString::fromUtf8(blank)));
    }
    // The near misses fix the limits: "Tomas" and "none yet" only begin with a blank word,
    // "budget:20k" lacks the space after the colon, and "Q3" is not a field name. The leading tab
    // shows that isBlank itself does not strip every kind of whitespace.
    for (const char* value :
         {"Q3: go live", "\u2014", "TBD", "Tomas", "none yet", "budget:20k", "\tnone"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(DealNotesExtractor::isBlank(QString::fromUtf8(value)));
    }
}

TEST(DealNotesExtractor, PromptAndRequest)
{
    CallLanguages::setSelected({"en"});
    const QString english = DealNotesExtractor::prompt("Them: hi", "en");
    // The fixed instructions are 1285 UTF-16 units long. Any change to their wording moves this
    // number, and the left and mid splits below must move with it.
    EXPECT_EQ(english.indexOf("\n\nTranscript:\n"), 1285);
    EXPECT_TRUE(english.endsWith("\n\nTranscript:\nThem: hi"));
    const QString swedish = DealNotesExtractor::prompt("Them: hi", "sv");
    EXPECT_EQ(swedish.left(1285), english.left(1285));
    // For Swedish the shared instructions stay identical and one language rule is inserted between
    // them and the transcript.
    EXPECT_EQ(swedish.mid(1285),
              "\n        - Language: Write your entire response in Swedish. Keep names, product "
              "names, numbers and amounts exactly as they appear in the source. Translate what the "
              "customer said into that language rather than quoting it. Refer to the seller as "
              "\"we\" (in that language), never by the label \"You\".\n\nTranscript:\nThem: hi");

    const QJsonObject schema = DealNotesExtractor::schema();
    // QJsonArray equality is ordered, so this fixes the sequence of the keys as well as their
    // presence.
    EXPECT_EQ(schema.value("required"), (QJsonArray{"need", "budget", "timeline", "decision_makers",
                                                    "competitors", "objections", "next_step"}));
    EXPECT_EQ(schema["properties"]["competitors"].toObject(),
              (QJsonObject{{"type", "array"}, {"items", QJsonObject{{"type", "string"}}}}));

    test::FakeAnswerServer fake;
    // A reply with an error status that still carries content is used.
    fake.reply(R"j({"need": "A CRM"})j", 500);
    const QString content = test::await(DealNotesExtractor::call(
        fake.port(), QStringLiteral("p"), DealNotesExtractor::schema(), 800));
    EXPECT_EQ(content, R"j({"need": "A CRM"})j");
    const QJsonObject body = fake.requests().at(0).body;
    EXPECT_EQ(body.value("max_tokens"), 800);
    EXPECT_EQ(body["response_format"]["json_schema"]["name"], "deal_notes");
    EXPECT_EQ(body["response_format"]["json_schema"]["schema"].toObject(),
              DealNotesExtractor::schema());

    // A reply that arrives without content raises Failure, whereas a port with no server behind it
    // raises TransportError, so callers can tell the two apart.
    fake.replyRaw(R"j({"choices": [{"message": {}}]})j");
    EXPECT_TRUE(fails<Failure>(DealNotesExtractor::call(fake.port(), "p", std::nullopt, 400)));
    EXPECT_TRUE(fails<ModelServerClient::TransportError>(
        DealNotesExtractor::call(test::freePort(), "p", std::nullopt, 400)));
}

TEST(DealNotesExtractor, ExtractsThroughTheSharedServer)
{
    CallLanguages::setSelected({"en"});
    test::StandinAnswerServer answer;
    // The paused transcript's prompt contains both phrases, since the instructions are the same
    // for every transcript. The narrower rule stands first so that the fenced reply is the one it
    // gets.
    answer.setChatRules(QJsonArray{
        QJsonObject{{"contains", "Recording paused"}, {"content", "```json\n{}\n```"}},
        QJsonObject{{"contains", "From this sales call"},
                    {"content", QJsonObject{{"need", "Go live by March"},
                                            {"decision_makers", QJsonArray{"Ann (COO)"}}}}}});
    OnDemandModelServer& gen = *answer.server;

    // An empty transcript never touches the server.
    EXPECT_TRUE(fails<Failure>(DealNotesExtractor::extract({}, "en", gen)));
    // The failure comes before the server is started or a use is counted, so there is nothing to
    // release.
    EXPECT_FALSE(gen.server()->isRunning());
    EXPECT_EQ(gen.activeUses(), 0);

    const DealNotes notes = test::await(DealNotesExtractor::extract(transcript(), "en", gen));
    EXPECT_EQ(notes.need, "Go live by March");
    EXPECT_EQ(notes.decisionMakers, QStringList{"Ann (COO)"});
    EXPECT_TRUE(usesDropTo(gen, 0));
    const QList<QJsonObject> requests = answer.chatRequests(1);
    ASSERT_EQ(requests.size(), 1);
    // Shows that extract renders each turn as speaker, colon and text before handing it to prompt.
    EXPECT_EQ(requests[0]["messages"][0]["content"].toString(),
              DealNotesExtractor::prompt("Them: We need it live by March", "en"));

    // A transcript of one marker turn is not empty; its fenced reply fails after the release.
    const QList<TranscriptTurn> paused = {{QUuid::createUuid(), marker, "Recording paused", 1, 1}};
    EXPECT_TRUE(fails<Failure>(DealNotesExtractor::extract(paused, "en", gen)));
    EXPECT_TRUE(usesDropTo(gen, 0));
    // Requests accumulate over the test, so the paused call is the second entry. The ASSERT stops
    // the test before an index out of range.
    ASSERT_EQ(answer.chatRequests(2).size(), 2);
    EXPECT_TRUE(answer.chatRequests()[1]["messages"][0]["content"].toString().endsWith(
        QStringLiteral("Transcript:\n\u2014: Recording paused")));
}

TEST(FollowUpDraft, FirstNameAndFacts)
{
    // The name is cut at whitespace, not at hyphens, after leading spaces are skipped. A name of
    // spaces alone has no first word and comes back unchanged.
    for (const auto& [name, first] : std::initializer_list<std::pair<QString, QString>>{
             {"Ann Lee", "Ann"}, {"  Ann", "Ann"}, {"Ann-Sofie Berg", "Ann-Sofie"}, {"   ", "   "}})
        EXPECT_EQ(DealNotesExtractor::firstName(name), first) << qPrintable(name);

    MeetingSummary summary;
    summary.summary = "We talked.";
    EXPECT_EQ(DealNotesExtractor::followUpFacts(summary), "Summary: We talked.\n");
    // Of the deal notes only the next step reaches the facts; the need and the decision makers set
    // here add nothing.
    summary.dealNotes = DealNotes{"Need", {}, {}, {"Ann"}, {}, {}, std::nullopt};
    EXPECT_EQ(DealNotesExtractor::followUpFacts(summary), "Summary: We talked.\n");

    ActionItem dated, undated, emptyDue;
    dated.text = "Send quote";
    dated.due = "Friday";
    dated.owner = "Bob";
    undated.text = "Book demo";
    emptyDue.text = "Call";
    // An empty due date is still a set one, so it prints "(due )", while the unset one on "Book
    // demo" prints no brackets. The empty next step below follows the same rule. The owner is not
    // printed.
    emptyDue.due = "";
    summary.actionItems = {dated, undated, emptyDue};
    summary.dealNotes->nextStep = "";
    EXPECT_EQ(DealNotesExtractor::followUpFacts(summary),
              "Summary: We talked.\nAction items:\n- Send quote (due Friday)\n- Book demo\n"
              "- Call (due )\nAgreed next step: \n");
}

TEST(FollowUpDraft, Prompts)
{
    MeetingSummary summary;
    summary.summary = "S";
    const QString facts = "\n\nSummary: S\n";
    const QString rules =
        "Write a short, friendly follow-up email from the seller to the customer after this "
        "call.\nIn the facts below, \"You\" means the seller (the person writing this email) and "
        "\"Them\" or \"the customer\" means the person receiving it. Write in the first person "
        "(\"I'll send...\", \"you mentioned...\") and keep who does what exactly as stated.\n\n"
        "Rules:\n- Use ONLY the facts below. Do not add prices, dates, promises or details that "
        "aren't listed.\n- Thank them, recap what was discussed in two or three sentences, list "
        "the agreed next steps, and close.\n";
    // Checks the expected literal itself, so an accidental edit to this copy shows up apart from a
    // real prompt mismatch.
    EXPECT_EQ(rules.size(), 536);
    // The leading newline joins the one that ends the rules: without a language line they form an
    // empty line, and with one it fills that slot.
    const QString under = "\n- Under 150 words. Plain text, no subject line. ";
    const QString english = ". Sign off with \"Best,\" and nothing after it.";
    const QString other =
        ". Sign off with the usual short closing in that language and nothing after it.";
    const QString german = "- Language: Write your entire response in German. Keep names, "
                           "product names, numbers and amounts exactly as they appear in the "
                           "source.";

    CallLanguages::setSelected({"en"});
    EXPECT_EQ(DealNotesExtractor::followUpPrompt(summary, QString("Ann Lee"), "en"),
              rules + under + "Greeting: \"Hi Ann,\"" + english + facts);
    EXPECT_EQ(DealNotesExtractor::followUpPrompt(summary, std::nullopt, "en"),
              rules + under + "Greeting: \"Hi,\"" + english + facts);
    // Outside English no greeting is spelled out; the model is asked for the usual one, with the
    // first name "Jonas" cut from "Jonas Berg" when a name is given.
    EXPECT_EQ(DealNotesExtractor::followUpPrompt(summary, QString("Jonas Berg"), "de"),
              rules + german + under +
                  "Greeting: the usual friendly greeting in that language with the first name "
                  "Jonas" +
                  other + facts);
    EXPECT_EQ(DealNotesExtractor::followUpPrompt(summary, std::nullopt, "de"),
              rules + german + under + "Greeting: the usual friendly greeting in that language" +
                  other + facts);

    // With a second language selected, even an English draft needs the explicit language line,
    // which the English-only selection above leaves out.
    CallLanguages::setSelected({"en", "sv"});
    EXPECT_EQ(DealNotesExtractor::followUpPrompt(summary, QString("Ann Lee"), "en"),
              rules +
                  "- Language: Write your entire response in English. Keep names, product names, "
                  "numbers and amounts exactly as they appear in the source." +
                  under + "Greeting: \"Hi Ann,\"" + english + facts);
    // Puts the selection back, as it outlives this test.
    CallLanguages::setSelected({"en"});
}

TEST(FollowUpDraft, CleanUp)
{
    const struct
    {
        const char* reply;
        const char* expected;
    } cases[] = {
        {"Hi Ann,\n\nThanks.\n\nBest,\n[Your name]\n\n", "Hi Ann,\n\nThanks.\n\nBest,"},
        {"Hi,\nSee [link] here.\nBest,\nBob", "Hi,\nSee [link] here.\nBest,\nBob"},
        {"[Name]", ""},
        {"  \n\nHi,\r\nBest,\r\n \t[Signature] \t\r\n\t\n", "Hi,\nBest,"},
        {"Hi,\n[a] [b]", "Hi,"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DealNotesExtractor::cleanUpDraft(QString::fromUtf8(c.reply)),
                  QString::fromUtf8(c.expected))
            << c.reply;
}

TEST(FollowUpDraft, SendsAFreeTextRequest)
{
    CallLanguages::setSelected({"en"});
    test::StandinAnswerServer answer;
    answer.setChatRules(QJsonArray{QJsonObject{
        {"contains", "follow-up email"}, {"content", "Hi Ann,\nThanks!\nBest,\n[Your name]\n"}}});
    OnDemandModelServer& gen = *answer.server;
    MeetingSummary summary;
    summary.summary = "Quote discussed.";
    const QString draft =
        test::await(DealNotesExtractor::draftFollowUp(summary, QString("Ann Lee"), "en", gen));
    // The placeholder is already gone, so draftFollowUp cleans the reply before returning it.
    EXPECT_EQ(draft, "Hi Ann,\nThanks!\nBest,");
    EXPECT_TRUE(usesDropTo(gen, 0));
    const auto requests = answer.chatRequests(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value("max_tokens"), 400);
    // The draft is free text, so no schema is sent, unlike the notes request.
    EXPECT_FALSE(requests[0].contains("response_format"));
    EXPECT_EQ(requests[0]["messages"][0]["content"].toString(),
              DealNotesExtractor::followUpPrompt(summary, QString("Ann Lee"), "en"));
}

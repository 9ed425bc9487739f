// The application model's requests to the answer model after processing: summary retry, deal
// notes and the follow-up draft, against the llama-server stand-in and the meeting files.

#include "app/AppModel.h"
#include "app/AppModelParts.h"

#include "app/AppModelTestSupport.h"
#include "platform/Preferences.h"
#include "postcall/DealNotesExtractor.h"
#include "postcall/MeetingSummarizer.h"
#include "records/AccountStore.h"
#include "records/MeetingStore.h"
#include "records/SalesPack.h"
#include "runtime/OnDemandModelServer.h"

#include "support/Await.h"
#include "support/QtPrinters.h"
#include "support/StandinRuntime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using test::waitUntil;
using test::writeFile;

namespace {

// Each of these fragments goes into a rule's `contains` value and has to occur in the built prompt
// of its kind. If the wording of a prompt changes so that its fragment drops out, the rule no
// longer matches and the tests for that request fail.
const QString summaryPrompt = "Summarize this meeting transcript";
const QString dealNotesPrompt = "decision_makers";
const QString draftPrompt = "Under 150 words";

TranscriptTurn turn(const QString& speaker, const QString& text)
{
    TranscriptTurn t;
    t.speaker = speaker;
    t.text = text;
    return t;
}

// A finished meeting with a transcript, a summary and deal notes, so a test takes away just the
// part it wants missing. The "Old" texts differ from the replies the tests set, which lets a check
// tell a kept value from a replaced one.
CallSession processed(std::optional<QString> you, std::optional<QString> them)
{
    const QUrl folder = QUrl::fromLocalFile(test::testRoot() + "/recordings");
    CallSession s = CallSession::makeNew(
        QUuid::createUuid(), folder, QUrl::fromLocalFile(folder.toLocalFile() + "/you.wav"),
        QUrl::fromLocalFile(folder.toLocalFile() + "/them.wav"), false, 1000);
    s.status = CallSession::Status::done();
    s.youLanguage = std::move(you);
    s.themLanguage = std::move(them);
    s.mergedTranscript = {turn("You", "What do you need?"), turn("Them", "Forty seats by June.")};
    MeetingSummary summary;
    summary.summary = "Old summary.";
    DealNotes notes;
    notes.need = "Old need";
    summary.dealNotes = notes;
    s.meetingSummary = summary;
    return s;
}

// Loads through a new MeetingStore instead of asking the model, so a check on the result proves
// that a change was saved and not merely held in memory.
CallSession onDisk(const QUuid& id)
{
    for (const CallSession& session : MeetingStore().load()) {
        if (session.id == id)
            return session;
    }
    // The ASSERT macros need a function returning void, so this records the failure and hands back
    // a default session; the calling test goes on with it.
    ADD_FAILURE() << "no stored meeting";
    return {};
}

} // namespace

class AppModelFollowUpsTest : public test::AppModelFixture
{
protected:
    void SetUp() override
    {
        test::AppModelFixture::SetUp();
        test::installStandins({"llama-server"});
        for (const char* file : {"gemma4-e2b-q4.gguf", "gemma4-e4b-q4.gguf"})
            writeFile(AppPaths::path(QStringLiteral("models/") + file), "model\n");
        // Log and fixture names carry the counter, so prompts() reads the requests of the current
        // test alone and no rules are left over from the test before.
        ++counter;
        logPath = test::testRoot() + QString("/llama-followups-%1.log").arg(counter);
        fixturePath = test::testRoot() + QString("/fixture-followups-%1.json").arg(counter);
        qputenv("LLAMA_STANDIN_LOG", QFile::encodeName(logPath));
        qputenv("LLAMA_STANDIN_FIXTURE", QFile::encodeName(fixturePath));
        // Writes a fixture without rules, so the file exists before a model can send its first
        // request.
        setChat({});
    }

    std::unique_ptr<AppModel> makeChatModel()
    {
        auto model = makeModel();
        AppModelParts::answerModel(*model).setStartTimeout(20);
        return model;
    }

    void TearDown() override { test::AppModelFixture::TearDown(); }

    // Chat replies by the text their prompt contains.
    void setChat(const QJsonArray& rules)
    {
        // Truncating replaces the whole rule set: after `setChat({failure(...)})` that one rule is
        // left and earlier replies are gone. Tests call this between requests of the same model to
        // change what the next request gets.
        QFile file(fixturePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"chat", QJsonObject{{"rules", rules}}}}).toJson());
    }

    // The prompts the answer server received, in order.
    QStringList prompts() const
    {
        QStringList found;
        // The log holds one JSON object per line. Entries that are not chat completion requests
        // are skipped, so other traffic to the server does not disturb comparisons of the list.
        for (const QString& line : test::readLogLines(logPath)) {
            const QJsonObject entry = QJsonDocument::fromJson(line.toUtf8()).object();
            if (entry.value("event") != QLatin1String("request") ||
                entry.value("path") != QLatin1String("/v1/chat/completions"))
                continue;
            // The request body is logged as a string that itself contains JSON, so it takes a
            // second parse.
            const QJsonObject body =
                QJsonDocument::fromJson(entry.value("body").toString().toUtf8()).object();
            for (const QJsonValue& message : body.value("messages").toArray()) {
                if (message.toObject().value("role") == QLatin1String("user"))
                    found.append(message.toObject().value("content").toString());
            }
        }
        return found;
    }

    // The content is a QJsonValue because summary and deal notes replies are given as objects,
    // while a draft is plain text.
    static QJsonObject reply(const QString& contains, const QJsonValue& content)
    {
        return {{"contains", contains}, {"content", content}};
    }
    static QJsonObject failure(const QString& contains)
    {
        return {{"contains", contains}, {"status", 500}, {"body", "busy"}};
    }

    // Looks at the front of the list, which must not be empty. Fetching it anew on each call lets
    // the polling lambdas see changes the model has made since.
    static const CallSession& stored(const AppModel& model) { return model.callSessions().first(); }

    // Static because GoogleTest builds a new fixture object for each test; an ordinary member
    // would start at 0 every time and the file names would repeat.
    static inline int counter = 0;
    QString logPath;
    QString fixturePath;
};

TEST_F(AppModelFollowUpsTest, EachActionSpeaksTheLanguageOfItsReader)
{
    setChat({reply(summaryPrompt, QJsonObject{{"summary", "New."},
                                              {"action_items", QJsonArray{}},
                                              {"durable_facts", QJsonArray{}}}),
             reply(dealNotesPrompt, QJsonObject{}), reply(draftPrompt, "Hallo,\nbis bald.")});
    // The two sides get different languages so that a mix-up shows: the summary and the deal notes
    // are expected in "en", the user's language, and the draft in "de", the language of the person
    // who receives it.
    CallSession session = processed(QString("en"), QString("de"));
    auto model = makeChatModel();
    model->setCallSessions({session});

    model->retrySummary(session.id);
    // Waiting for the new text makes sure the retry is complete before the deal notes are
    // requested, since the list of prompts below depends on that order.
    ASSERT_TRUE(waitUntil([&] { return stored(*model).meetingSummary->summary == "New."; }, 30000));
    // The retried summary keeps the transcript's session and now has something to build on.
    model->generateDealNotes(session.id);
    // An empty set can serve as the end signal because generateDealNotes marks the meeting before
    // it returns; otherwise this wait could end before the request had begun.
    ASSERT_TRUE(waitUntil([&] { return model->dealNotesInProgress().isEmpty(); }, 30000));
    const auto draft = test::await(model->draftFollowUp(session.id));
    EXPECT_EQ(draft.value_or("none"), "Hallo,\nbis bald.");

    const QString transcript = MeetingSummarizer::format(session.mergedTranscript);
    // Comparing whole lists checks the order and also that each action sent exactly one request.
    // The draft prompt is built from the stored summary, not from `session`, whose copy still says
    // "Old summary.". The name is nullopt as the meeting has no contact.
    EXPECT_EQ(prompts(), (QStringList{MeetingSummarizer::buildPrompt(transcript, "en"),
                                      DealNotesExtractor::prompt(transcript, "en"),
                                      DealNotesExtractor::followUpPrompt(
                                          *stored(*model).meetingSummary, std::nullopt, "de")}));

    // Without detected languages every action falls back to English.
    CallSession unknown = processed(std::nullopt, std::nullopt);
    model->setCallSessions({unknown});
    // Remembers how many prompts there were, so `mid(before.size())` leaves just those of the next
    // draft: with three before, it starts at the fourth.
    const QStringList before = prompts();
    test::await(model->draftFollowUp(unknown.id));
    EXPECT_EQ(prompts().mid(before.size()), QStringList{DealNotesExtractor::followUpPrompt(
                                                *unknown.meetingSummary, std::nullopt, "en")});
}

TEST_F(AppModelFollowUpsTest, RetriedSummaryReplacesTheWholeSummaryOrFailsAgain)
{
    CallSession session = processed(QString("en"), std::nullopt);
    // Starts as true, so the checks right after the retry show that retrySummary itself took the
    // flag down.
    session.summaryFailed = true;
    auto model = makeChatModel();
    model->setCallSessions({session});

    // While the request runs the flag is down, also on disk.
    setChat({QJsonObject{
        {"contains", summaryPrompt}, {"delayMs", 800}, {"status", 500}, {"body", "no"}}});
    model->retrySummary(session.id);
    // No event loop has run since retrySummary returned, so the flag must have been cleared and
    // saved within that call. The delayed reply keeps the failure from arriving in between.
    EXPECT_FALSE(stored(*model).summaryFailed);
    EXPECT_FALSE(onDisk(session.id).summaryFailed);
    ASSERT_TRUE(waitUntil([&] { return stored(*model).summaryFailed; }, 30000));
    EXPECT_TRUE(onDisk(session.id).summaryFailed);
    // A failed retry sets the flag but leaves the earlier summary in place.
    EXPECT_EQ(stored(*model).meetingSummary->summary, "Old summary.");

    setChat({reply(summaryPrompt, QJsonObject{{"summary", "Fresh summary."},
                                              {"action_items", QJsonArray{}},
                                              {"durable_facts", QJsonArray{"Forty seats."}}})});
    model->retrySummary(session.id);
    ASSERT_TRUE(waitUntil(
        [&] { return stored(*model).meetingSummary->summary == "Fresh summary."; }, 30000));
    const CallSession fresh = onDisk(session.id);
    EXPECT_FALSE(fresh.summaryFailed);
    EXPECT_EQ(fresh.meetingSummary->summary, "Fresh summary.");
    // processed() gave the meeting deal notes with "Old need", so their absence shows that the
    // summary was replaced as a whole and not merged field by field.
    EXPECT_FALSE(fresh.meetingSummary->dealNotes) << "the old deal notes went with the summary";

    // A meeting deleted while its summary is retried is not written back.
    setChat({QJsonObject{{"contains", summaryPrompt}, {"delayMs", 800}, {"content", "{}"}}});
    model->retrySummary(session.id);
    model->deleteMeeting(session.id);
    // Nothing is supposed to happen, so there is no change to wait for. The reply comes after 800
    // ms, and 1500 ms leaves about 700 ms in which a late write would show up.
    QTest::qWait(1500);
    EXPECT_TRUE(model->callSessions().isEmpty());
    EXPECT_TRUE(MeetingStore().load().isEmpty());
}

TEST_F(AppModelFollowUpsTest, DealNotesNeedATranscriptAndASummary)
{
    setChat({QJsonObject{{"contains", dealNotesPrompt},
                         {"delayMs", 500},
                         {"content", QJsonObject{{"need", "Forty seats"}}}}});
    // Each of the first two meetings lacks exactly one of the two requirements, so each refusal
    // has a single cause.
    CallSession summaryOnly = processed(QString("en"), QString("en"));
    summaryOnly.mergedTranscript.clear();
    CallSession noSummary = processed(QString("en"), QString("en"));
    noSummary.meetingSummary.reset();
    CallSession full = processed(QString("en"), QString("en"));
    auto model = makeChatModel();
    model->setCallSessions({summaryOnly, noSummary, full});
    QSignalSpy marks(model.get(), &AppModel::dealNotesInProgressChanged);

    model->generateDealNotes(summaryOnly.id);
    model->generateDealNotes(noSummary.id);
    model->generateDealNotes(QUuid::createUuid());
    // No transcript, no summary and an unknown id: each is turned down before the meeting is
    // marked, so the signal has not been emitted once.
    EXPECT_EQ(marks.count(), 0);

    model->generateDealNotes(full.id);
    // Checked without running the event loop, which proves that the mark is set inside the call.
    EXPECT_EQ(model->dealNotesInProgress(), QSet<QUuid>{full.id});
    ASSERT_TRUE(waitUntil([&] { return model->dealNotesInProgress().isEmpty(); }, 30000));
    const CallSession notes = onDisk(full.id);
    ASSERT_TRUE(notes.meetingSummary->dealNotes);
    EXPECT_EQ(notes.meetingSummary->dealNotes->need.value_or(""), "Forty seats");

    // A failed request keeps the notes there were.
    setChat({failure(dealNotesPrompt)});
    model->generateDealNotes(full.id);
    // The mark has to go away after a failure too, or this wait would run out.
    ASSERT_TRUE(waitUntil([&] { return model->dealNotesInProgress().isEmpty(); }, 30000));
    EXPECT_EQ(onDisk(full.id).meetingSummary->dealNotes->need.value_or(""), "Forty seats");

    // The summary-only meeting's retry still runs, and fails again.
    setChat({failure(summaryPrompt)});
    model->retrySummary(summaryOnly.id);
    // Index 0 is `summaryOnly`, the first meeting passed to setCallSessions.
    ASSERT_TRUE(waitUntil([&] { return model->callSessions()[0].summaryFailed; }, 30000));
}

TEST_F(AppModelFollowUpsTest, DraftAddressesTheTaggedPerson)
{
    setChat({reply(draftPrompt, "")});
    auto model = makeChatModel();
    const Contact ann =
        model->accountStore().createContact("Ann Smith", QString("ann@acme.test"), std::nullopt);
    const Contact bo = model->accountStore().createContact("Bo", std::nullopt, std::nullopt);
    CallSession toAnn = processed(QString("en"), QString("en"));
    toAnn.contactID = ann.id;
    CallSession toBo = processed(QString("en"), QString("en"));
    toBo.contactID = bo.id;
    CallSession untagged = processed(QString("en"), QString("en"));
    CallSession unprocessed = processed(QString("en"), QString("en"));
    unprocessed.meetingSummary.reset();
    model->setCallSessions({toAnn, toBo, untagged, unprocessed});

    // An address comes back just for a meeting whose contact has one. Bo has no address, the third
    // meeting has no contact and the last id belongs to no meeting; each of these gives an empty
    // optional.
    EXPECT_EQ(model->contactEmail(toAnn.id).value_or(""), "ann@acme.test");
    EXPECT_FALSE(model->contactEmail(toBo.id));
    EXPECT_FALSE(model->contactEmail(untagged.id));
    EXPECT_FALSE(model->contactEmail(QUuid::createUuid()));

    // `value_or("none")` keeps two outcomes apart: an empty draft yields "", a missing one would
    // yield "none".
    EXPECT_EQ(test::await(model->draftFollowUp(toAnn.id)).value_or("none"), "")
        << "an empty draft is a draft";
    EXPECT_FALSE(test::await(model->draftFollowUp(unprocessed.id)));
    // The draft for the unprocessed meeting was requested after Ann's. Finding "Ann" in the last
    // prompt therefore also shows that a meeting without a summary sends no request.
    EXPECT_TRUE(prompts().last().contains("Ann")) << prompts().last().toStdString();

    setChat({failure(draftPrompt)});
    EXPECT_FALSE(test::await(model->draftFollowUp(toBo.id)));
    // Four meetings were set, and four are still stored after successful, refused and failed
    // drafts.
    EXPECT_EQ(MeetingStore().load().size(), 4) << "nothing is stored";
}

TEST_F(AppModelFollowUpsTest, SalesPackSwitchOutlivesARestart)
{
    {
        auto model = makeModel();
        // Switching on first makes the following "off" a real change that has to be written.
        model->setSalesPackEnabled(true);
        model->setSalesPackEnabled(false);
        EXPECT_EQ(Preferences::boolValue(QLatin1String(SalesPack::enabledKey)), false);
    }
    // The first model is destroyed at the end of the block above, so this one can know the setting
    // from the stored preferences alone.
    auto model = makeModel();
    EXPECT_FALSE(model->salesPackEnabled());
    EXPECT_FALSE(SalesPack::isEnabled());
}

// The application model's edits of stored meetings, and the deletions of accounts and people,
// checked against the meeting files, the accounts files, the document store and a reminder.

#include "app/AppModel.h"
#include "app/AppModelParts.h"
#include "app/DocumentLibrary.h"

#include "app/AppModelKnowledgeTestSupport.h"
#include "knowledge/documents/KnowledgeBaseDocumentStore.h"
#include "platform/calendar/EventStore.h"
#include "records/AccountStore.h"
#include "records/JsonConventions.h"
#include "records/MeetingStore.h"
#include "runtime/SessionRecordingStore.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillmere;
using test::waitUntil;
using test::writeFile;

namespace {

// Each turn lasts two seconds, so starts of 0, 2, 4 and 6 give a transcript whose turns follow one
// another without gap or overlap.
TranscriptTurn turn(const QString& speaker, const QString& text, double start)
{
    TranscriptTurn t;
    t.speaker = speaker;
    t.text = text;
    t.start = start;
    t.end = start + 2;
    return t;
}

// Builds a meeting that every kind of edit in these tests can act on: it has one action item not
// yet done, one unconfirmed fact and four transcript turns. The result is only a value; a test
// still has to pass it to store() before it makes the model, or to setCallSessions() afterwards.
CallSession meeting(const QString& title, double startedAt,
                    CallSession::Status status = CallSession::Status::done())
{
    const QUuid id = QUuid::createUuid();
    // The fresh id names the folder, so two meetings in one test do not share recordings. The
    // deletion test depends on this, because it looks at each meeting's folder separately.
    const QString folder = SessionRecordingStore::rootDir() + "/" + Json::fromUuid(id);
    CallSession session = CallSession::makeNew(
        id, QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + "/you.wav"),
        QUrl::fromLocalFile(folder + "/them.wav"), false, startedAt);
    session.status = status;
    session.title = title;
    MeetingSummary summary;
    summary.summary = "We talked.";
    ActionItem item;
    item.text = "Send the deck";
    summary.actionItems = {item};
    ExtractedFact fact;
    fact.text = "Acme renews in June.";
    summary.extractedFacts = {fact};
    session.meetingSummary = summary;
    // The speakers are chosen for the rename test. Renaming "Them" has to change turns 0 and 3 and
    // leave turn 2, "them", alone, which shows that names are matched with their case.
    session.mergedTranscript = {turn("Them", "Hello.", 0), turn("You", "Hi.", 2),
                                turn("them", "Lower case.", 4), turn("Them", "Bye.", 6)};
    return session;
}

// Stores meetings as an earlier run left them.
void store(const QList<CallSession>& sessions)
{
    // Call this before the model is made, since the model reads the stored meetings when it
    // starts.
    MeetingStore().sync(sessions);
}

// The meetings as the disk has them now.
QList<CallSession> onDisk()
{
    // A new store reads the files on each call, so the checks see what was really written and not
    // what the model holds in memory.
    return MeetingStore().load();
}

// The pointer points into the list that was passed in and is valid only as long as that list.
// Using find(onDisk(), id)->... within one expression works, because the temporary list lives
// until the expression ends; to keep the pointer longer, hold the list in a variable first, as the
// account test does with `stored`.
const CallSession* find(const QList<CallSession>& sessions, const QUuid& id)
{
    for (const CallSession& session : sessions) {
        if (session.id == id)
            return &session;
    }
    return nullptr;
}

} // namespace

class AppModelEditsTest : public test::AppModelKnowledgeFixture
{
};

// With both filters given a meeting has to match both, with one given the other tag is ignored,
// and with neither the result is empty rather than every meeting.
TEST_F(AppModelEditsTest, PriorSessionsOfAnAccountOrPersonNewestFirst)
{
    const QUuid acme = QUuid::createUuid();
    const QUuid ann = QUuid::createUuid();
    const QUuid bob = QUuid::createUuid();
    // "second" and "third" start at the same moment, 300, so their order in the result shows that
    // sorting by start keeps the list's own order for ties.
    QList<CallSession> sessions = {meeting("first", 100), meeting("second", 300),
                                   meeting("third", 300), meeting("fourth", 200),
                                   meeting("fifth", 400)};
    sessions[0].accountID = acme;
    sessions[0].contactID = ann;
    sessions[1].accountID = acme;
    sessions[1].contactID = bob;
    sessions[2].accountID = acme;
    sessions[2].contactID = ann;
    // "fourth" has a person but no account. It is found by the person alone, between "third" at
    // 300 and "first" at 100, and is missing from both searches that name the account.
    sessions[3].contactID = ann;
    // "fifth" has the account but no person, so it leads the account's list with its start of 400
    // and drops out once Ann is asked for as well.
    sessions[4].accountID = acme;
    auto model = makeModel();
    model->setCallSessions(sessions);
    const auto titles = [](const QList<CallSession>& found) {
        QStringList result;
        for (const CallSession& session : found)
            result.append(session.title);
        return result;
    };
    const struct
    {
        const char* why;
        std::optional<QUuid> account, contact, excluding;
        QStringList titles;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt, {}},
        {"account: equal starts keep their order",
         acme,
         std::nullopt,
         std::nullopt,
         {"fifth", "second", "third", "first"}},
        {"account and person", acme, ann, std::nullopt, {"third", "first"}},
        {"person only", std::nullopt, ann, std::nullopt, {"third", "fourth", "first"}},
        {"excluding one", acme, std::nullopt, sessions[4].id, {"second", "third", "first"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The titles are compared as ordered lists, so a wrong order fails just as a wrong meeting
        // does.
        EXPECT_EQ(titles(model->priorSessions(c.account, c.contact, c.excluding)), c.titles);
    }
}

// Deleting an account with or without its people, each on a data folder of its own.
class AppModelDeleteAccountTest : public AppModelEditsTest,
                                  public ::testing::WithParamInterface<bool>
{
};

// The parameter says whether the account's people are kept. It decides what happens to Ann, to the
// meeting tagged with her alone and to the pending person; the account's own meeting loses both
// tags either way.
TEST_P(AppModelDeleteAccountTest, UntagsItsMeetings)
{
    const bool keeping = GetParam();
    QUuid acme, ann, zed;
    // The ids and meetings are declared outside the block because the checks need them later. The
    // block itself ends the account store's life before the model is made, so the model starts
    // from what was saved.
    QList<CallSession> sessions;
    {
        AccountStore accounts;
        acme = accounts.createAccount("Acme").id;
        const QUuid other = accounts.createAccount("Other").id;
        // Ann belongs to the account that is deleted and Zed to the other one. Zed and his meeting
        // are the control: they have to come through unchanged with either parameter.
        ann = accounts.createContact("Ann", std::nullopt, acme).id;
        zed = accounts.createContact("Zed", std::nullopt, other).id;
        sessions = {meeting("acme and ann", 1), meeting("ann only", 2), meeting("other", 3)};
        sessions[0].accountID = acme;
        sessions[0].contactID = ann;
        sessions[1].contactID = ann;
        sessions[2].accountID = other;
        sessions[2].contactID = zed;
        store(sessions);
    }
    auto model = makeModel();
    // The pending tags are those set on the model itself rather than on a stored meeting, so the
    // deletion has to clear them separately.
    model->setPendingAccountID(acme);
    model->setPendingContactID(ann);

    model->deleteAccount(acme, keeping);

    const QList<CallSession> stored = onDisk();
    const CallSession* both = find(stored, sessions[0].id);
    ASSERT_TRUE(both);
    EXPECT_FALSE(both->accountID);
    EXPECT_FALSE(both->contactID) << "the account's meeting loses the person too";
    const CallSession* annOnly = find(stored, sessions[1].id);
    ASSERT_TRUE(annOnly);
    // This meeting was never tagged with the account, only with Ann. It therefore keeps her if she
    // is kept and loses her if she is deleted, so that no meeting points to a person who no longer
    // exists.
    EXPECT_EQ(annOnly->contactID.has_value(), keeping);
    EXPECT_TRUE(find(stored, sessions[2].id)->contactID);
    EXPECT_FALSE(model->pendingAccountID());
    EXPECT_EQ(model->pendingContactID().has_value(), keeping);

    // A second store reads the accounts anew, which shows that the deletion reached the disk.
    AccountStore reread;
    EXPECT_FALSE(reread.account(acme));
    EXPECT_EQ(reread.contact(ann).has_value(), keeping);
    if (keeping) {
        // A person who is kept must not go on pointing to the deleted account.
        EXPECT_FALSE(reread.contact(ann)->accountID);
    }
    EXPECT_TRUE(reread.contact(zed));
}

// Bool() runs the test with false and then true. The function turns these into the suffixes
// "Deleted" and "Kept", which have to differ, because the suffix is part of the test's name.
INSTANTIATE_TEST_SUITE_P(People, AppModelDeleteAccountTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Kept" : "Deleted";
                         });

// The counterpart of deleting an account: here the account tag on the meeting has to stay, and
// only the person is removed, from the meeting, from the pending tags and from the accounts.
TEST_F(AppModelEditsTest, DeletingAPersonUntagsOnlyThePerson)
{
    AccountStore accounts;
    const QUuid acme = accounts.createAccount("Acme").id;
    const QUuid ann = accounts.createContact("Ann", std::nullopt, acme).id;
    CallSession session = meeting("call", 1);
    session.accountID = acme;
    session.contactID = ann;
    store({session});
    auto model = makeModel();
    model->setPendingContactID(ann);

    model->deleteContact(ann);
    const CallSession stored = onDisk().first();
    // Comparing the optional with the id fails both for a lost tag and for a different account.
    EXPECT_EQ(stored.accountID, acme);
    EXPECT_FALSE(stored.contactID);
    EXPECT_FALSE(model->pendingContactID());
    // A new store is opened for this check, because `accounts` was filled before the model made
    // the deletion.
    EXPECT_FALSE(AccountStore().contact(ann));
}

TEST_F(AppModelEditsTest, TitleNotesSpeakersItemsAndFactsAreWrittenThrough)
{
    const CallSession original = meeting("Weekly", 1);
    store({original});
    auto model = makeModel();
    const QUuid id = original.id;
    // The item and the fact keep their ids through saving and loading, so the ids of the local
    // copy also address what the model has loaded.
    const QUuid itemID = original.meetingSummary->actionItems[0].id;
    const QUuid factID = original.meetingSummary->extractedFacts[0].id;

    // Unknown ids change nothing.
    model->renameMeeting(QUuid::createUuid(), "Ghost");
    // Here the meeting exists and only the item is unknown, while the rename before it names an
    // unknown meeting.
    model->toggleActionItem(id, QUuid::createUuid());
    EXPECT_EQ(onDisk().first().title, "Weekly");

    // A title loses the white space around it, while the notes in the next call are stored exactly
    // as typed.
    model->renameMeeting(id, "  Pricing call \n");
    model->updateNotes(id, "  keep my spacing \n");
    // A blank new name has to be ignored. Had it been applied, turns 0 and 3 would no longer be
    // called "Them" and the next rename would find nothing to change.
    model->renameSpeaker(id, "Them", "   ");
    model->renameSpeaker(id, "Them", "  Ann Smith ");
    model->toggleActionItem(id, itemID);
    // Discarding takes the fact out of the meeting altogether; it is not merely marked.
    model->discardExtractedFact(id, factID);

    CallSession stored = onDisk().first();
    EXPECT_EQ(stored.title, "Pricing call");
    EXPECT_EQ(stored.notes, "  keep my spacing \n");
    QStringList speakers;
    for (const TranscriptTurn& t : stored.mergedTranscript)
        speakers.append(t.speaker);
    EXPECT_EQ(speakers, (QStringList{"Ann Smith", "You", "them", "Ann Smith"}));
    EXPECT_TRUE(stored.meetingSummary->actionItems[0].done);
    EXPECT_TRUE(stored.meetingSummary->extractedFacts.isEmpty());

    // A title of white space alone is accepted and becomes empty, unlike a blank speaker name,
    // which changes nothing.
    model->renameMeeting(id, " \t ");
    model->toggleActionItem(id, itemID);
    model->deleteActionItem(id, itemID);
    stored = onDisk().first();
    EXPECT_EQ(stored.title, "");
    EXPECT_TRUE(stored.meetingSummary->actionItems.isEmpty());
    // Comparing the encoded forms covers the whole meeting, so a field that differs between disk
    // and memory fails here even if no line above names it.
    EXPECT_EQ(encodeCallSession(stored), encodeCallSession(model->callSessions().first()));
}

// A file a newer version wrote keeps what this version does not know: a start leaves it as
// it is, and an edit writes the unknown members back, at the top and inside the records.
TEST_F(AppModelEditsTest, MembersANewerVersionAddedSurviveAStartAndAnEdit)
{
    const CallSession original = meeting("Weekly", 1);
    // The file starts from this version's own encoding, so the added members are the only thing in
    // it that this version does not know.
    QJsonObject file = Json::parseObject(encodeCallSession(original));
    file["moodScore"] = QJsonObject{{"value", 0.5}, {"scale", "1 to 5"}};
    // toArray() and toObject() return copies, so each changed level has to be put back into its
    // parent, from the inside out: the turn into the turns, the turns into the file. The action
    // item below goes back through three levels in the same way.
    QJsonArray turns = file["mergedTranscript"].toArray();
    QJsonObject turn = turns[0].toObject();
    turn["sentiment"] = "warm";
    turns[0] = turn;
    file["mergedTranscript"] = turns;
    QJsonObject summary = file["meetingSummary"].toObject();
    QJsonArray items = summary["actionItems"].toArray();
    QJsonObject item = items[0].toObject();
    item["priority"] = 2;
    items[0] = item;
    summary["actionItems"] = items;
    file["meetingSummary"] = summary;
    // The file is written directly instead of through store(), so its name has to be the one the
    // store looks for: the meeting's id with ".json".
    const QString path =
        MeetingStore::defaultDirectory() + "/" + Json::fromUuid(original.id) + ".json";
    // Spaced as this version never writes it, so that any rewrite shows.
    const QByteArray stored = QJsonDocument(file).toJson(QJsonDocument::Indented);
    writeFile(path, stored);

    auto model = makeModel();
    // Without this check a file that failed to load would also stay unchanged, and the comparison
    // below would pass for the wrong reason.
    ASSERT_EQ(model->callSessions().size(), 1);
    // The model quits and is destroyed before the file is read, so a save made on the way out
    // would show as well.
    test::quit(*model);
    model.reset();
    EXPECT_EQ(test::readFile(path), stored);

    model = makeModel();
    model->renameMeeting(original.id, "Pricing call");
    // Apart from the title, the edited file has to hold exactly what the newer version left.
    QJsonObject expected = file;
    expected["title"] = "Pricing call";
    // The parsed objects are compared, not the bytes, because the edit is allowed to change the
    // spacing of the file.
    EXPECT_EQ(Json::parseObject(test::readFile(path)), expected);
    test::quit(*model);
    model.reset();

    // The third start works on the file that the edit wrote. It too has to come through a start
    // and a quit byte for byte.
    const QByteArray renamed = test::readFile(path);
    model = makeModel();
    EXPECT_EQ(model->callSessions().first().title, "Pricing call");
    test::quit(*model);
    model.reset();
    EXPECT_EQ(test::readFile(path), renamed);
}

TEST_F(AppModelEditsTest, ARenameOfManyTurnsIsPublishedAndSavedOnceWhole)
{
    CallSession session = meeting("Long call", 1);
    session.mergedTranscript.clear();
    for (int i = 0; i < 300; ++i) {
        // The names repeat in threes: turns 0, 3, 6 are "Them", turns 1, 4, 7 "You" and turns 2,
        // 5, 8 "Them B", which makes 100 of each. "Them B" begins with the old name, so a rename
        // that matched beginnings would change it too.
        const QString speaker = i % 3 == 0 ? "Them" : (i % 3 == 1 ? "You" : "Them B");
        session.mergedTranscript.append(turn(speaker, QString::number(i), i * 3.0));
    }
    store({session});
    auto model = makeModel();

    // What each publication shows: how many turns still carry the old name.
    QList<int> leftOver;
    // The connection lasts as long as this object. It is declared after `leftOver` and so
    // destroyed before it, which means that no signal sent while the model is destroyed can reach
    // the list once it is gone.
    QObject listening;
    QObject::connect(model.get(), &AppModel::callSessionsChanged, &listening, [&] {
        const auto& turns = model->callSessions().first().mergedTranscript;
        leftOver.append(int(std::count_if(turns.begin(), turns.end(), [](const TranscriptTurn& t) {
            return t.speaker == "Them";
        })));
    });
    model->renameSpeaker(session.id, "Them", "Dana");
    model->renameSpeaker(session.id, "Nobody", "Zed");
    // One entry of 0 says two things. The first rename was published once with all 100 turns
    // changed, since a partly renamed state would add a count above 0, and the second, which
    // matches no speaker, published nothing.
    EXPECT_EQ(leftOver, QList<int>{0});

    const CallSession stored = onDisk().first();
    QStringList speakers;
    for (const TranscriptTurn& t : stored.mergedTranscript)
        speakers.append(t.speaker);
    EXPECT_EQ(speakers.count("Dana"), 100);
    EXPECT_EQ(speakers.count("Them B"), 100);
    EXPECT_EQ(speakers.count("You"), 100);
    EXPECT_EQ(speakers[0], "Dana");
    EXPECT_EQ(speakers[2], "Them B");
}

TEST_F(AppModelEditsTest, TickingAnItemTicksItsReminder)
{
    auto model = makeModel();
    // This is the model's own event store, so the reminder saved here is one that the model can
    // find and tick.
    EventStore& events = AppModelParts::eventStore(*model);
    ASSERT_TRUE(events.requestFullAccess());
    const QString reminder = events.saveReminder({"Send the deck", false, {}, {}});
    CallSession session = meeting("call", 1);
    // The identifier is the only link between the action item and its reminder.
    session.meetingSummary->actionItems[0].remindersIdentifier = reminder;
    const QUuid itemID = session.meetingSummary->actionItems[0].id;
    model->setCallSessions({session});

    model->toggleActionItem(session.id, itemID);
    EXPECT_TRUE(events.calendarItem(reminder)->isCompleted);
    EXPECT_TRUE(onDisk().first().meetingSummary->actionItems[0].done);
    // The second toggle has to clear the reminder again, so the item's new state is carried over
    // in both directions.
    model->toggleActionItem(session.id, itemID);
    EXPECT_FALSE(events.calendarItem(reminder)->isCompleted);

    // Deleting the item leaves the reminder where it is.
    model->deleteActionItem(session.id, itemID);
    EXPECT_TRUE(events.calendarItem(reminder));
}

TEST_F(AppModelEditsTest, DeletesOnlyEndedMeetingsWithTheirFolder)
{
    using Status = CallSession::Status;
    QList<CallSession> sessions = {
        meeting("queued", 1, Status::queued()), meeting("processing", 2, Status::processing()),
        meeting("failed", 3, Status::failed("No audio.")), meeting("done", 4)};
    // Writing a recording creates the meeting's folder. Without it, the check that the folders of
    // deleted meetings are gone would prove nothing.
    for (const CallSession& session : sessions)
        writeFile(session.youRecordingURL.toLocalFile(), "audio");
    store(sessions);
    auto model = makeModel();
    ASSERT_EQ(model->callSessions().size(), 4);

    for (const CallSession& session : sessions)
        model->deleteMeeting(session.id);

    QStringList left;
    for (const CallSession& session : onDisk())
        left.append(session.title);
    // Deleting a queued or processing meeting is refused, and its files stay; a failed meeting
    // counts as ended, just like a done one.
    EXPECT_EQ(left, (QStringList{"queued", "processing"}));
    EXPECT_EQ(model->callSessions().size(), 2);
    for (const CallSession& session : sessions) {
        SCOPED_TRACE(session.title.toStdString());
        // The folder has to exist exactly when the meeting is still pending, so each of the four
        // rows checks one side of the rule.
        EXPECT_EQ(QDir(session.sessionDirectory.toLocalFile()).exists(),
                  session.status.isPending());
    }
}

TEST_F(AppModelEditsTest, ConfirmedFactsBecomeDocuments)
{
    // The titles test the document names: the first is trimmed to "From: Renewal talk", and the
    // blank one falls back to "From: a call".
    CallSession session = meeting("  Renewal talk ", 1);
    CallSession untitled = meeting(" ", 2);
    store({session, untitled});
    const QUuid factID = session.meetingSummary->extractedFacts[0].id;

    // Before the servers start nothing happens and nothing is said.
    {
        auto model = makeModel();
        model->confirmExtractedFact(session.id, factID);
        // The pause gives an import that was wrongly started time to show itself before the checks
        // that nothing happened.
        QTest::qWait(100);
        EXPECT_TRUE(model->documentLibrary().knowledgeBaseDocuments().isEmpty());
        EXPECT_FALSE(model->documentLibrary().documentUploadError());
        EXPECT_TRUE(KnowledgeBaseDocumentStore::loadPersistedDocuments().isEmpty());
    }

    auto model = makeKnowledgeModel();
    model->confirmExtractedFact(session.id, factID);
    model->confirmExtractedFact(untitled.id, untitled.meetingSummary->extractedFacts[0].id);
    ASSERT_TRUE(waitUntil(
        [&] { return model->documentLibrary().knowledgeBaseDocuments().size() == 2; }, 60000));
    QStringList names = test::documentNames(*model);
    // The names are sorted because the two imports need not finish in a fixed order. The capital R
    // sorts before the small a.
    names.sort();
    EXPECT_EQ(names, (QStringList{"From: Renewal talk", "From: a call"}));
    // Both meetings carry the same fact, so this holds whichever document came first.
    EXPECT_EQ(model->documentLibrary().knowledgeBaseDocuments()[0].extractedText,
              "Acme renews in June.");
    EXPECT_TRUE(find(onDisk(), session.id)->meetingSummary->extractedFacts[0].confirmed);
    EXPECT_EQ(KnowledgeBaseDocumentStore::loadPersistedDocuments().size(), 2);

    // A fact the index refuses is reported; its stored copy waits for the next start.
    failEmbeddingsOf("refused");
    CallSession third = meeting("Third", 3);
    third.meetingSummary->extractedFacts[0].text = "A refused fact.";
    // The whole list is replaced, so the meetings the model already holds have to be passed along
    // with the new one.
    model->setCallSessions(model->callSessions() + QList<CallSession>{third});
    model->confirmExtractedFact(third.id, third.meetingSummary->extractedFacts[0].id);
    ASSERT_TRUE(waitUntil(
        [&] { return model->documentLibrary().documentUploadError().has_value(); }, 60000));
    EXPECT_TRUE(model->documentLibrary().documentUploadError()->startsWith(
        "Couldn't add to knowledge base: "));
    // The fact is not marked as confirmed when its document could not be indexed.
    EXPECT_FALSE(find(onDisk(), third.id)->meetingSummary->extractedFacts[0].confirmed);
    EXPECT_EQ(model->documentLibrary().knowledgeBaseDocuments().size(), 2);
}

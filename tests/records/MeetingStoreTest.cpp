#include "records/MeetingStore.h"
#include "records/JsonConventions.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sys/stat.h>

using namespace quillmere;

namespace {

class MeetingStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { QDir(MeetingStore::defaultDirectory()).removeRecursively(); }

    MeetingStore store;
};

CallSession meeting(CallSession::Status status, double startedAt = 725760000)
{
    const QUuid id = QUuid::createUuid();
    const QString folder = QStringLiteral("/tmp/recordings/") + Json::fromUuid(id);
    CallSession session = CallSession::makeNew(
        id, QUrl::fromLocalFile(folder + "/"), QUrl::fromLocalFile(folder + "/you.wav"),
        QUrl::fromLocalFile(folder + "/them.wav"), false, startedAt);
    session.status = status;
    session.mergedTranscript = {TranscriptTurn{QUuid::createUuid(), "You", "Hello", 0, 1}};
    session.meetingSummary = MeetingSummary{"Summary", {}, {}, std::nullopt};
    return session;
}

QString pathOf(const QUuid& id)
{
    return MeetingStore::defaultDirectory() + "/" + Json::fromUuid(id) + ".json";
}

// An atomic write replaces the inode, so an unchanged inode and time mean nothing was written.
struct Stamp
{
    ino_t inode = 0;
    long long mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

} // namespace

TEST_F(MeetingStoreTest, MissingFolderLoadsNothingAndTheFirstSyncCreatesIt)
{
    EXPECT_TRUE(store.load().isEmpty());
    store.sync({});
    EXPECT_TRUE(QDir(MeetingStore::defaultDirectory()).exists());
    EXPECT_EQ(MeetingStore::defaultDirectory(), test::appDataRoot() + "/meetings");
}

TEST_F(MeetingStoreTest, WritesEachStatusAsItsLifeRequires)
{
    CallSession call = meeting(CallSession::Status::recording());
    store.sync({call});
    EXPECT_FALSE(QFile::exists(pathOf(call.id))) << "recording";
    call.status = CallSession::Status::paused();
    store.sync({call});
    EXPECT_FALSE(QFile::exists(pathOf(call.id))) << "paused";

    for (const auto& pending : {CallSession::Status::queued(), CallSession::Status::processing()}) {
        call.status = pending;
        store.sync({call});
        const CallSession onDisk = decodeCallSession(test::readFile(pathOf(call.id)));
        EXPECT_EQ(onDisk.status, pending);
        EXPECT_TRUE(onDisk.mergedTranscript.isEmpty());
        EXPECT_FALSE(onDisk.meetingSummary);
    }
    EXPECT_EQ(call.mergedTranscript.size(), 1) << "only the file is stripped";

    call.status = CallSession::Status::done();
    store.sync({call});
    EXPECT_EQ(test::readFile(pathOf(call.id)), encodeCallSession(call));

    call.status = CallSession::Status::failed("Transcription failed.");
    store.sync({call});
    EXPECT_EQ(test::readFile(pathOf(call.id)), encodeCallSession(call));
}

TEST_F(MeetingStoreTest, WritesOnlyWhatChanged)
{
    CallSession a = meeting(CallSession::Status::done());
    const CallSession b = meeting(CallSession::Status::done());
    store.sync({a, b});
    const Stamp aBefore = stampOf(pathOf(a.id));
    const Stamp bBefore = stampOf(pathOf(b.id));
    ASSERT_NE(aBefore.inode, 0u);

    store.sync({a, b});
    EXPECT_EQ(stampOf(pathOf(a.id)), aBefore);
    EXPECT_EQ(stampOf(pathOf(b.id)), bBefore);

    a.title = "Renamed";
    store.sync({a, b});
    EXPECT_NE(stampOf(pathOf(a.id)), aBefore);
    EXPECT_EQ(stampOf(pathOf(b.id)), bBefore);
    EXPECT_EQ(decodeCallSession(test::readFile(pathOf(a.id))).title, "Renamed");

    // After a restart, a file in another form than ours (a newer version's) stays as it is
    // until its meeting changes; then it is written in our form.
    QByteArray lowerCase = test::readFile(pathOf(b.id));
    const QByteArray upperId = Json::fromUuid(b.id).toLatin1();
    lowerCase.replace(upperId, upperId.toLower());
    test::writeFile(pathOf(b.id), lowerCase);
    const Stamp aLoaded = stampOf(pathOf(a.id));
    const Stamp bLoaded = stampOf(pathOf(b.id));
    store = MeetingStore(); // as a new run
    QList<CallSession> loaded = store.load();
    ASSERT_EQ(loaded.size(), 2);
    store.sync(loaded);
    EXPECT_EQ(stampOf(pathOf(a.id)), aLoaded);
    EXPECT_EQ(stampOf(pathOf(b.id)), bLoaded);
    EXPECT_EQ(test::readFile(pathOf(b.id)), lowerCase);
    for (CallSession& m : loaded) {
        if (m.id == b.id)
            m.notes = "Edited";
    }
    store.sync(loaded);
    EXPECT_TRUE(test::readFile(pathOf(b.id)).contains(upperId));
}

TEST_F(MeetingStoreTest, SyncWritesExactlyTheMeetingsWhoseEncodedRecordChanged)
{
    QList<CallSession> meetings;
    for (int i = 0; i < 6; ++i)
        meetings.append(meeting(CallSession::Status::done(), 725760000 + i));
    meetings[4].status = CallSession::Status::queued();
    store.sync(meetings);
    store = MeetingStore(); // compares with what it reads, as a new run would
    ASSERT_EQ(store.load().size(), 6);
    QList<Stamp> before;
    for (const CallSession& m : meetings)
        before.append(stampOf(pathOf(m.id)));

    meetings[0].title = "Retitled";
    meetings[1].mergedTranscript[0].text = "Hello again";
    meetings[2].meetingSummary->summary = "Shorter";
    // Not part of a queued meeting's file: the same bytes, no write.
    meetings[4].mergedTranscript[0].text = "Not stored while queued";
    // Set to what it was: the same bytes, no write.
    meetings[5].title = QString(meetings[5].title);
    store.sync(meetings);
    const bool written[] = {true, true, true, false, false, false};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stampOf(pathOf(meetings[i].id)) != before[i], written[i]);
        const QByteArray onDisk = test::readFile(pathOf(meetings[i].id));
        if (i == 4)
            EXPECT_TRUE(decodeCallSession(onDisk).mergedTranscript.isEmpty());
        else
            EXPECT_EQ(onDisk, encodeCallSession(meetings[i]));
    }

    // A file edited outside the application before a run reads as the same meeting, though its
    // bytes differ from the encoding: it stays as it is until the meeting changes.
    QByteArray spaced = test::readFile(pathOf(meetings[3].id));
    spaced.replace(",", ", ");
    test::writeFile(pathOf(meetings[3].id), spaced);
    store = MeetingStore();
    QList<CallSession> loaded = store.load();
    ASSERT_EQ(loaded.size(), 6);
    store.sync(loaded);
    EXPECT_EQ(test::readFile(pathOf(meetings[3].id)), spaced);
    ASSERT_EQ(loaded[3].id, meetings[3].id);
    loaded[3].notes = "Edited";
    store.sync(loaded);
    EXPECT_EQ(test::readFile(pathOf(meetings[3].id)), encodeCallSession(loaded[3]));
}

// Once synced, a meeting that still shares its data with the synced copy is not encoded again.
// Every kind of edit must still reach the file, including ones that keep a value equal but write
// it differently, and edits that end with the same bytes must write nothing.
TEST_F(MeetingStoreTest, EditsAfterASyncReachTheFileWhateverTheyTouch)
{
    const struct
    {
        const char* what;
        std::function<void(CallSession&)> edit;
        bool writes;
    } cases[] = {
        {"title", [](CallSession& m) { m.title = "Retitled"; }, true},
        {"a turn's text in place", [](CallSession& m) { m.mergedTranscript[0].text = "Hi"; }, true},
        {"a turn appended", [](CallSession& m) { m.mergedTranscript.append(TranscriptTurn{}); },
         true},
        {"an equal transcript in a list of its own",
         [](CallSession& m) {
             m.mergedTranscript =
                 QList<TranscriptTurn>(m.mergedTranscript.begin(), m.mergedTranscript.end());
         },
         false},
        {"negative zero, written as zero", [](CallSession& m) { m.totalPausedDuration = -0.0; },
         false},
        {"a pause marker", [](CallSession& m) { m.pauseMarkers.append(12.5); }, true},
        {"a device switch marker", [](CallSession& m) { m.deviceSwitchMarkers = {3}; }, true},
        {"an equal folder URL of its own",
         [](CallSession& m) {
             m.sessionDirectory = QUrl(QStringLiteral("file:") + m.sessionDirectory.path());
         },
         false},
        {"a recording URL", [](CallSession& m) { m.themRecordingURL = QUrl("file:///x.wav"); },
         true},
        {"status", [](CallSession& m) { m.status = CallSession::Status::failed("Stopped."); },
         true},
        {"an action item ticked off",
         [](CallSession& m) { m.meetingSummary->actionItems[0].done = true; }, true},
        {"a fact", [](CallSession& m) { m.meetingSummary->extractedFacts.append(ExtractedFact{}); },
         true},
        {"deal notes", [](CallSession& m) { m.meetingSummary->dealNotes->budget = "10k"; }, true},
        {"summary dropped", [](CallSession& m) { m.meetingSummary.reset(); }, true},
        {"notes", [](CallSession& m) { m.notes = "Call back"; }, true},
        {"account", [](CallSession& m) { m.accountID = QUuid::createUuid(); }, true},
        {"language", [](CallSession& m) { m.themLanguage = "de"; }, true},
        {"talk fraction", [](CallSession& m) { m.finalTalkFraction = 0.4; }, true},
        {"degraded", [](CallSession& m) { m.transcriptionDegraded = true; }, true},
        {"summary only", [](CallSession& m) { m.summaryOnly = true; }, true},
        {"nothing but a copy", [](CallSession& m) { m = CallSession(m); }, false},
    };
    QList<CallSession> meetings;
    for (size_t i = 0; i < std::size(cases); ++i) {
        CallSession m = meeting(CallSession::Status::done(), 725760000 + double(i));
        m.meetingSummary->actionItems = {ActionItem{}};
        m.meetingSummary->dealNotes = DealNotes{};
        meetings.append(m);
    }
    store.sync(meetings);
    store.sync(meetings);
    QList<Stamp> before;
    QList<QByteArray> bytesBefore;
    for (const CallSession& m : meetings) {
        before.append(stampOf(pathOf(m.id)));
        bytesBefore.append(encodeCallSession(m));
    }

    for (size_t i = 0; i < std::size(cases); ++i)
        cases[i].edit(meetings[qsizetype(i)]);
    store.sync(meetings);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const CallSession& m = meetings[qsizetype(i)];
        ASSERT_EQ(encodeCallSession(m) != bytesBefore[qsizetype(i)], cases[i].writes);
        EXPECT_EQ(test::readFile(pathOf(m.id)), encodeCallSession(m));
        EXPECT_EQ(stampOf(pathOf(m.id)) != before[qsizetype(i)], cases[i].writes);
    }

    // A meeting listed twice ends as its last entry has it, in both orders of the two syncs.
    CallSession twin = meetings[0];
    twin.title = "Second entry";
    store.sync(meetings + QList<CallSession>{twin});
    EXPECT_EQ(test::readFile(pathOf(twin.id)), encodeCallSession(twin));
    store.sync(meetings + QList<CallSession>{meetings[0]});
    EXPECT_EQ(test::readFile(pathOf(twin.id)), encodeCallSession(meetings[0]));
}

TEST_F(MeetingStoreTest, LoadsManyFilesAsReadOneByOne)
{
    // Enough files for the pool to decode them on several threads, broken ones among them.
    QList<CallSession> expected;
    const QString dir = MeetingStore::defaultDirectory();
    for (int i = 0; i < 300; ++i) {
        CallSession m = meeting(CallSession::Status::done(), 725760000 + (i * 7919) % 300);
        m.mergedTranscript.append(TranscriptTurn{QUuid::createUuid(), "Speaker 1", "Hi", 1, 2});
        test::writeFile(pathOf(m.id), encodeCallSession(m));
        expected.append(m);
        if (i % 50 == 0)
            test::writeFile(dir + QStringLiteral("/broken-%1.json").arg(i), "{\"id\": 1}");
    }
    std::stable_sort(
        expected.begin(), expected.end(),
        [](const CallSession& a, const CallSession& b) { return a.startedAt < b.startedAt; });
    const QList<CallSession> loaded = store.load();
    ASSERT_EQ(loaded.size(), expected.size());
    for (qsizetype i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(encodeCallSession(loaded[i]), encodeCallSession(expected[i])) << i;
}

TEST_F(MeetingStoreTest, LoadsDecodableJsonFilesOldestFirst)
{
    const CallSession late = meeting(CallSession::Status::done(), 725760300);
    const CallSession early = meeting(CallSession::Status::done(), 725760100);
    CallSession tieB = meeting(CallSession::Status::done(), 725760200);
    CallSession tieA = meeting(CallSession::Status::done(), 725760200);
    tieA.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    tieB.id = QUuid::fromString(QStringLiteral("FFFFFFFF-0000-4000-8000-000000000001"));
    for (const CallSession& m : {late, early, tieB, tieA})
        test::writeFile(pathOf(m.id), encodeCallSession(m));
    const QString dir = MeetingStore::defaultDirectory();
    test::writeFile(dir + "/copy.JSON", encodeCallSession(meeting(CallSession::Status::done())));
    test::writeFile(dir + "/copy.txt", encodeCallSession(meeting(CallSession::Status::done())));
    test::writeFile(dir + "/broken.json", "{\"id\":");
    test::writeFile(dir + "/.hidden.json",
                    encodeCallSession(meeting(CallSession::Status::done(), 1)));
    QDir().mkpath(dir + "/folder.json");

    const QList<CallSession> loaded = store.load();
    QList<QUuid> order;
    for (const CallSession& m : loaded)
        order.append(m.id);
    ASSERT_EQ(order.size(), 5);
    EXPECT_EQ(order.mid(1), (QList<QUuid>{early.id, tieA.id, tieB.id, late.id}));
    EXPECT_EQ(loaded.first().startedAt, 1) << "hidden entries are listed too";
}

TEST_F(MeetingStoreTest, RemovesOnlyFilesThisRunReadOrWrote)
{
    const CallSession kept = meeting(CallSession::Status::done());
    const CallSession dropped = meeting(CallSession::Status::done());
    CallSession renamed = meeting(CallSession::Status::done());
    const QString dir = MeetingStore::defaultDirectory();
    test::writeFile(pathOf(kept.id), encodeCallSession(kept));
    test::writeFile(pathOf(dropped.id), encodeCallSession(dropped));
    test::writeFile(dir + "/other-name.json", encodeCallSession(renamed));
    test::writeFile(dir + "/broken.json", "not json");

    ASSERT_EQ(store.load().size(), 3);
    // A foreign file that appears after loading was never read in this run.
    const CallSession foreign = meeting(CallSession::Status::done());
    test::writeFile(pathOf(foreign.id), encodeCallSession(foreign));

    renamed.title = "Edited";
    store.sync({kept, renamed});
    EXPECT_TRUE(QFile::exists(pathOf(kept.id)));
    EXPECT_FALSE(QFile::exists(pathOf(dropped.id)));
    EXPECT_TRUE(QFile::exists(pathOf(foreign.id)));
    EXPECT_TRUE(QFile::exists(dir + "/broken.json"));
    EXPECT_EQ(decodeCallSession(test::readFile(pathOf(renamed.id))).title, "Edited")
        << "written under its id from now on";

    store.sync({kept});
    EXPECT_FALSE(QFile::exists(pathOf(renamed.id)));
    EXPECT_TRUE(QFile::exists(dir + "/other-name.json"));
    EXPECT_TRUE(QFile::exists(pathOf(foreign.id)));
    EXPECT_TRUE(QFile::exists(dir + "/broken.json"));
}

TEST_F(MeetingStoreTest, ACapturedMeetingKeepsItsOlderFile)
{
    CallSession call = meeting(CallSession::Status::done());
    store.sync({call});
    const Stamp before = stampOf(pathOf(call.id));
    call.status = CallSession::Status::recording();
    call.title = "changed while recording";
    store.sync({call});
    EXPECT_EQ(stampOf(pathOf(call.id)), before) << "neither rewritten nor removed";
}

// The store reports no error, but tells whether a meeting as it is now is what its file holds.
TEST_F(MeetingStoreTest, FailedEncodingOrWriteKeepsThePreviousFileAndRetries)
{
    CallSession call = meeting(CallSession::Status::done());
    EXPECT_FALSE(store.isSaved(call)) << "never synced";
    store.sync({call});
    const QByteArray first = test::readFile(pathOf(call.id));
    EXPECT_TRUE(store.isSaved(call));

    CallSession unencodable = call;
    unencodable.finalTalkFraction = std::nan("");
    store.sync({unencodable});
    EXPECT_EQ(test::readFile(pathOf(call.id)), first) << "kept and not removed";
    EXPECT_FALSE(store.isSaved(unencodable));
    EXPECT_TRUE(store.isSaved(call)) << "the file still holds it";

    // A folder in the file's place makes the atomic replacement fail.
    ASSERT_TRUE(QFile::remove(pathOf(call.id)));
    ASSERT_TRUE(QDir().mkpath(pathOf(call.id)));
    call.title = "Second";
    store.sync({call});
    EXPECT_FALSE(store.isSaved(call));
    ASSERT_TRUE(QDir(pathOf(call.id)).removeRecursively());

    store.sync({call});
    EXPECT_EQ(decodeCallSession(test::readFile(pathOf(call.id))).title, "Second")
        << "the failed write must not have updated the cache";
    EXPECT_TRUE(store.isSaved(call));
    MeetingStore reader;
    EXPECT_TRUE(reader.isSaved(reader.load().value(0))) << "what a start read is on disk";
}

TEST_F(MeetingStoreTest, AnUnusableDataFolderReadsAsNoMeetingsAndSyncsNothing)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString blocker = test::testRoot() + "/blocker";
    test::writeFile(blocker, "a file where the data folder should be");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + "/data"));
    EXPECT_TRUE(store.load().isEmpty());
    EXPECT_NO_THROW(store.sync({meeting(CallSession::Status::done())}));
    qputenv("XDG_DATA_HOME", saved);
}

TEST_F(MeetingStoreTest, StoresOfTwoFoldersKeepApart)
{
    const QString elsewhere = test::testRoot() + "/other-meetings";
    MeetingStore other(elsewhere);
    EXPECT_EQ(other.directory(), elsewhere);
    const CallSession here = meeting(CallSession::Status::done());
    const CallSession there = meeting(CallSession::Status::done());
    store.sync({here});
    other.sync({there});
    EXPECT_TRUE(QFile::exists(pathOf(here.id)));
    EXPECT_FALSE(QFile::exists(pathOf(there.id)));
    EXPECT_TRUE(QFile::exists(elsewhere + "/" + Json::fromUuid(there.id) + ".json"));

    // Each store removes only what it read or wrote.
    other.sync({});
    store.sync({here});
    EXPECT_TRUE(QFile::exists(pathOf(here.id)));
    EXPECT_FALSE(QFile::exists(elsewhere + "/" + Json::fromUuid(there.id) + ".json"));
}

TEST_F(MeetingStoreTest, MeetingFilesAreTheOwnersOnly)
{
    const mode_t previousMask = ::umask(022);
    const CallSession call = meeting(CallSession::Status::done());
    store.sync({call});
    ::umask(previousMask);
    struct stat folder
    {
    };
    struct stat file
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(MeetingStore::defaultDirectory()).constData(), &folder), 0);
    ASSERT_EQ(::stat(QFile::encodeName(pathOf(call.id)).constData(), &file), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
}

TEST_F(MeetingStoreTest, AStartAloneKeepsAFileANewerVersionWrote)
{
    const CallSession call = meeting(CallSession::Status::done());
    QJsonObject stored = QJsonDocument::fromJson(encodeCallSession(call)).object();
    stored.insert("aNewList", QJsonArray{1, "two", QJsonObject{{"x", true}}});
    stored.insert("moodScore", 0.5);
    const QByteArray bytes = QJsonDocument(stored).toJson(QJsonDocument::Compact);
    test::writeFile(pathOf(call.id), bytes);

    const QList<CallSession> loaded = store.load();
    ASSERT_EQ(loaded.size(), 1);
    const Stamp before = stampOf(pathOf(call.id));
    store.sync(loaded);
    EXPECT_EQ(stampOf(pathOf(call.id)), before);
    EXPECT_EQ(test::readFile(pathOf(call.id)), bytes);
}

TEST_F(MeetingStoreTest, OneMeetingPerIdAndTheFileNamedByItWins)
{
    const QString dir = MeetingStore::defaultDirectory();
    CallSession original = meeting(CallSession::Status::done());
    original.title = "Original";
    CallSession copy = original;
    copy.title = "Conflict copy";
    // Copies sorting before and after the meeting's own file.
    const QString id = Json::fromUuid(original.id);
    const QStringList copies{dir + "/(conflict) " + id + ".json", dir + "/" + id + " (copy).json"};
    test::writeFile(pathOf(original.id), encodeCallSession(original));
    for (const QString& path : copies)
        test::writeFile(path, encodeCallSession(copy));
    // Without a file of its own name, the first file claiming an id holds it.
    CallSession moved = meeting(CallSession::Status::done());
    moved.title = "Moved";
    CallSession movedAgain = moved;
    movedAgain.title = "Moved again";
    test::writeFile(dir + "/a moved meeting.json", encodeCallSession(moved));
    test::writeFile(dir + "/b moved meeting.json", encodeCallSession(movedAgain));

    test::LogCapture log("com.quillmere.app.MeetingStore");
    for (int run = 0; run < 2; ++run) {
        store = MeetingStore();
        const QList<CallSession> loaded = store.load();
        QStringList titles;
        for (const CallSession& m : loaded)
            titles.append(m.title);
        titles.sort();
        EXPECT_EQ(titles, (QStringList{"Moved", "Original"})) << run;
        store.sync(loaded);
        EXPECT_EQ(test::readFile(pathOf(original.id)), encodeCallSession(original)) << run;
        for (const QString& path : copies)
            EXPECT_EQ(test::readFile(path), encodeCallSession(copy)) << run;
        EXPECT_EQ(test::readFile(dir + "/b moved meeting.json"), encodeCallSession(movedAgain));
    }
    const QStringList lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return line.contains(copies[0]);
    })) << lines.join("\n").toStdString();
}

TEST_F(MeetingStoreTest, ReadsOnlyRegularFilesOfAMeetingsSize)
{
    const QString dir = MeetingStore::defaultDirectory();
    const CallSession call = meeting(CallSession::Status::done());
    test::writeFile(pathOf(call.id), encodeCallSession(call));
    // Neither may block the start or fill the memory.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe.json").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir + "/zero.json"));
    QFile huge(dir + "/huge.json");
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(256) << 20)); // sparse: no disk space used
    huge.close();

    const QList<CallSession> loaded = store.load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].id, call.id);
}

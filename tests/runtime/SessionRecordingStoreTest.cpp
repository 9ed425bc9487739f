/*
 * Exercises the clean-up of what earlier runs left on disk and in the process table: session
 * folders under a recordings root, recovered and kept folders under a debug root, temporary
 * entries and helper programs. Most tests lay out files, await the sweep or call the migration and
 * then the audio removal, and list what remains. The sweep takes the folders still pending and
 * then those of stored meetings; an orphan in neither list moves to the debug root if it holds
 * audio. Migration has to run before removal, since removal deletes or strips the folders that
 * migration reads. The process tests fork programs and rely on this process adopting their
 * orphans.
 */
#include "runtime/SessionRecordingStore.h"

#include "platform/FolderLock.h"
#include "platform/ProcessInfo.h"
#include "records/MeetingStore.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/StandinRuntime.h"
#include "support/TestEnvironment.h"
#include "transcription/TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace quillmere;

namespace {

// Sorts by character code, so upper case comes before lower case and results compare directly with
// literal lists written in that order. A folder that does not exist gives an empty list, so an
// isEmpty() check also passes when the folder was never made.
QStringList entries(const QString& folder)
{
    // System is needed for symbolic links whose target is gone, and Hidden for names such as
    // .DS_Store; without them such a leftover would go unnoticed.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                               QDir::NoDotAndDotDot | QDir::System);
    names.sort();
    return names;
}

// The store is used through static functions, so what tests share is on disk: both roots are
// emptied before each test. The temporary folder is not emptied here, so tests that list it filter
// by name.
class SessionRecordingStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(SessionRecordingStore::rootDir()).removeRecursively();
        QDir(SessionRecordingStore::debugDir()).removeRecursively();
        // Only this process may count as an adoptive parent: the sweep must not touch the
        // programs of tests running beside this one.
        SessionRecordingStore::setAdoptiveParentsForTesting(
            [] { return QList<qint64>{::getpid()}; });
    }
};

} // namespace

// The folder for an id can be asked for again at any time: the second call gives the same URL and
// leaves the contents alone, which the file written in between shows.
TEST_F(SessionRecordingStoreTest, SessionDirectoriesAreStableAndDeletable)
{
    const QUuid id = QUuid::createUuid();
    const QUrl url = SessionRecordingStore::makeSessionDirectory(id);
    // QUuid::toString gives lower-case digits, so the upper-casing is part of the folder name and
    // matters on a case-sensitive file system.
    EXPECT_EQ(url.toLocalFile(),
              SessionRecordingStore::rootDir() + "/" + id.toString(QUuid::WithoutBraces).toUpper());
    test::writeFile(url.toLocalFile() + "/you.wav", "x");
    EXPECT_EQ(SessionRecordingStore::makeSessionDirectory(id), url);
    EXPECT_TRUE(QFile::exists(url.toLocalFile() + "/you.wav"));
    SessionRecordingStore::deleteSessionDirectory(url);
    EXPECT_FALSE(QFile::exists(url.toLocalFile()));
    SessionRecordingStore::deleteSessionDirectory(url); // already gone: nothing happens
}

TEST_F(SessionRecordingStoreTest, DeletesOnlyFoldersDirectlyInsideTheRecordingsFolder)
{
    // A meeting file names its folder; a damaged one must never make a delete reach elsewhere.
    const QString root = SessionRecordingStore::rootDir();
    const QString outside = QDir::tempPath() + "/elsewhere";
    test::writeFile(outside + "/keep.txt", "x");
    const QString inner =
        SessionRecordingStore::makeSessionDirectory(QUuid::createUuid()).toLocalFile();
    // The file sits one level below a session folder. Its path is inside the root, yet "nested" is
    // not a direct child, so it must be refused as well.
    test::writeFile(inner + "/nested/you.wav", "x");
    ASSERT_TRUE(QFile::link(outside, root + "/LINKED"));

    // Besides the outside folder and the root itself, these are paths that start with the root but
    // lead elsewhere once cleaned. With a root of /r/s, "/r/s/x/../.." is /r although x does not
    // exist, and "/r/s/." is the root again. A plain prefix comparison would let them through.
    const QStringList refused{outside,           root,
                              root + "/..",      inner + "/nested",
                              root + "/x/../..", QDir(root).filePath(".")};
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        SessionRecordingStore::deleteSessionDirectory(QUrl::fromLocalFile(path));
        // Both files are checked after each path, so the trace names the form that caused a loss.
        EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
        EXPECT_TRUE(QFile::exists(inner + "/nested/you.wav"));
    }
    // A link inside the folder goes as a link; what it points at stays.
    SessionRecordingStore::deleteSessionDirectory(QUrl::fromLocalFile(root + "/LINKED"));
    // isSymLink looks at the link itself, whereas exists would follow it and answer for the
    // target, which is meant to stay.
    EXPECT_FALSE(QFileInfo(root + "/LINKED").isSymLink());
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
}

// B is both pending and stored, and pending wins. A and C are stored and no longer pending, so
// they are deleted even though they hold audio.
TEST_F(SessionRecordingStoreTest, SweepKeepsPendingFoldersComparedAsCleanPaths)
{
    const QString root = SessionRecordingStore::rootDir();
    // Three spellings of the same folder B. The last passes through A, which must not save A:
    // "/A/../B" cleans to "/B". The files are written anew in each round because the round before
    // has deleted A and C.
    const QStringList keepForms{root + "/B/", root + "/./B", root + "/A/../B"};
    for (const QString& form : keepForms) {
        SCOPED_TRACE(form.toStdString());
        for (const char* name : {"A", "B", "C"})
            test::writeFile(root + "/" + name + "/you.wav", "x");
        test::writeFile(root + "/.DS_Store", "x");
        // C carries a trailing slash here to show that stored paths are cleaned too. If it did not
        // match, C would count as an orphan and turn up in the debug folder.
        const QList<QUrl> stored{QUrl::fromLocalFile(root + "/A"), QUrl::fromLocalFile(root + "/B"),
                                 QUrl::fromLocalFile(root + "/C/")};
        test::await(
            SessionRecordingStore::sweepOrphanedSessions({QUrl::fromLocalFile(form)}, stored));
        EXPECT_EQ(entries(root), QStringList{"B"});
        EXPECT_TRUE(QFile::exists(root + "/B/you.wav"));
        // Stored folders are deleted outright. An entry here would mean that one of them had been
        // taken for a crashed recording.
        EXPECT_TRUE(entries(SessionRecordingStore::debugDir()).isEmpty());
    }
}

// CRASHED is in neither list, so no meeting on disk refers to it and its audio is moved instead of
// deleted. DONE has a stored meeting and simply goes.
TEST_F(SessionRecordingStoreTest, FolderOfAMeetingThatNeverReachedDiskIsRecovered)
{
    const QString root = SessionRecordingStore::rootDir();
    test::writeFile(root + "/CRASHED/you.wav", "audio");
    test::writeFile(root + "/CRASHED/them.wav", "other side");
    test::writeFile(root + "/DONE/you.wav", "x");
    test::await(
        SessionRecordingStore::sweepOrphanedSessions({}, {QUrl::fromLocalFile(root + "/DONE")}));
    EXPECT_TRUE(entries(root).isEmpty());
    const QString recovered = SessionRecordingStore::debugDir() + "/RECOVERED-CRASHED";
    EXPECT_EQ(entries(recovered), QStringList({"them.wav", "you.wav"}));
    QFile you(recovered + "/you.wav");
    ASSERT_TRUE(you.open(QIODevice::ReadOnly));
    EXPECT_EQ(you.readAll(), "audio");
    // Recovered folders are the application model's to import, not the kept-folder migration's.
    EXPECT_TRUE(SessionRecordingStore::migrateKeptRecordings().isEmpty());
    // An empty list means that no meeting is reported stored. Ordinary kept folders lose their
    // audio in this call all the same, so the file below survives through its folder's RECOVERED-
    // name alone.
    SessionRecordingStore::removeKeptAudio({});
    EXPECT_TRUE(QFile::exists(recovered + "/you.wav"));
}

TEST_F(SessionRecordingStoreTest, ARecoveredNameTakenByAnEarlierRunGetsANumber)
{
    const QString root = SessionRecordingStore::rootDir();
    const QString debug = SessionRecordingStore::debugDir();
    test::writeFile(debug + "/RECOVERED-CRASHED/you.wav", "first crash");
    // The second name is taken by a link to nothing. QFile::exists follows links and reports false
    // for it, so the search for a free name has to notice the link itself; it then goes on from 2
    // to 3.
    ASSERT_TRUE(QFile::link(test::testRoot() + "/nowhere", debug + "/RECOVERED-CRASHED-2"));
    test::writeFile(root + "/CRASHED/you.wav", "second crash");
    // Orphans without a recording have nothing to recover.
    QDir().mkpath(root + "/EMPTY");
    // A zero-byte recording counts as none. EMPTY, SILENT and NOTES are all removed from the root
    // without a RECOVERED- folder, as the listing of the debug folder shows.
    test::writeFile(root + "/SILENT/you.wav", "");
    test::writeFile(root + "/NOTES/notes.txt", "text");

    test::await(SessionRecordingStore::sweepOrphanedSessions({}, {}));
    EXPECT_TRUE(entries(root).isEmpty()) << "nothing is left to retry at the next start";
    EXPECT_EQ(QDir(debug).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"RECOVERED-CRASHED", "RECOVERED-CRASHED-2", "RECOVERED-CRASHED-3"}));
    QFile first(debug + "/RECOVERED-CRASHED/you.wav");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The earlier recovery must keep its own audio, so the contents are compared as well as the
    // names.
    EXPECT_EQ(first.readAll(), "first crash");
    QFile second(debug + "/RECOVERED-CRASHED-3/you.wav");
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), "second crash");
}

// An imported folder is removed only through the meeting it names, so it takes that name only
// with the note of its meeting.
TEST_F(SessionRecordingStoreTest, AFolderIsMarkedImportedOnlyWhenItNamesItsMeeting)
{
    const QString debug = SessionRecordingStore::debugDir();
    const QUuid meeting = QUuid::createUuid();
    // The note is compared with the meeting passed to markImported: neither a missing note nor one
    // with a different id renames the folder.
    const struct
    {
        const char* why;
        std::optional<QUuid> noted;
        bool renamed;
    } cases[] = {
        {"no note", std::nullopt, false},
        {"another meeting's note", QUuid::createUuid(), false},
        {"its meeting's note", meeting, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case begins with an empty debug folder, so the single entry listed afterwards is
        // this case's folder under its final name.
        QDir(debug).removeRecursively();
        const QString folder = debug + "/RECOVERED-call";
        test::writeFile(folder + "/you.wav", "audio");
        if (c.noted) {
            ASSERT_TRUE(SessionRecordingStore::noteImportedMeeting(folder, *c.noted));
        }
        SessionRecordingStore::markImported(folder, meeting);
        // The prefix changes and the rest of the name stays: RECOVERED-call becomes IMPORTED-call.
        EXPECT_EQ(entries(debug), QStringList{c.renamed ? "IMPORTED-call" : "RECOVERED-call"});
    }

    // A note that cannot be written says why.
    const QString blocked = debug + "/RECOVERED-blocked";
    // A directory stands where the note file would go. Opening it for writing fails even for root,
    // which a file without write permission would not ensure.
    ASSERT_TRUE(QDir().mkpath(blocked + "/imported-meeting-id"));
    QString error;
    EXPECT_FALSE(SessionRecordingStore::noteImportedMeeting(blocked, meeting, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SessionRecordingStoreTest, TempFilesGoOnlyWhenTheirNameBeginsWithAPrefix)
{
    const QString temp = QDir::tempPath();
    // Each name begins with one of the swept prefixes. The last entry becomes a folder with a file
    // in it, so folders are covered as well as files.
    const QStringList swept{"quillmere-live-chunk-1.wav", "quillmere-live-out-2.json",
                            "quillmere-vad-3.txt", "quillmere-whisper-4.json",
                            "quillmere-whisper-dir"};
    // Two names hold a swept prefix further in, and the third shares just the "quillmere-" part;
    // none of them may match.
    const QStringList kept{"x-quillmere-vad-1.txt", "my-quillmere-whisper-2", "quillmere-other"};
    for (const QString& name : swept + kept)
        test::writeFile(temp + "/" + name + (name.endsWith("dir") ? "/inner" : ""), "x");
    test::await(SessionRecordingStore::sweepOrphanedSessions({}, {}));
    for (const QString& name : swept)
        EXPECT_FALSE(QFile::exists(temp + "/" + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(temp + "/" + name)) << name.toStdString();
}

TEST_F(SessionRecordingStoreTest, TempEntriesGoOnlyWhenTheyAreOurOwn)
{
    const QString temp = QDir::tempPath();
    // A link of ours goes as a link: what it points to stays.
    test::writeFile(test::testRoot() + "/elsewhere/notes.txt", "keep");
    // One link points to a folder and one to a file, as removing each could follow the link in its
    // own way. The notes file is what would be lost.
    ASSERT_TRUE(QFile::link(test::testRoot() + "/elsewhere", temp + "/quillmere-vad-link"));
    ASSERT_TRUE(QFile::link(test::testRoot() + "/elsewhere/notes.txt",
                            temp + "/quillmere-whisper-link.json"));
    test::writeFile(temp + "/quillmere-whisper-Ab12Cd/transcript.json", "ours");

    // Entries of another user under our names, files, folders and links alike, stay.
    const bool asRoot = ::geteuid() == 0;
    // Written in the order that entries() sorts by, since the lists are compared directly: '-'
    // comes before '.', so "other-link" precedes "other.wav".
    const QStringList foreign{"quillmere-vad-other-link", "quillmere-vad-other.wav",
                              "quillmere-whisper-Zz99Yy"};
    if (asRoot) {
        ASSERT_TRUE(QFile::link(test::testRoot() + "/elsewhere", temp + "/" + foreign[0]));
        test::writeFile(temp + "/" + foreign[1], "theirs");
        test::writeFile(temp + "/" + foreign[2] + "/transcript.json", "theirs");
        // lchown changes the owner of a link itself, where chown would change the target's and
        // leave the link ours.
        for (const QString& path :
             {temp + "/" + foreign[2] + "/transcript.json", temp + "/" + foreign[0],
              temp + "/" + foreign[1], temp + "/" + foreign[2]})
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    test::await(SessionRecordingStore::sweepOrphanedSessions({}, {}));
    // Keeps the comparison to the two prefixes used here, since other entries may lie in the
    // temporary folder.
    const QStringList left = entries(temp).filter(QRegularExpression("^quillmere-(vad|whisper)-"));
    EXPECT_EQ(left, asRoot ? foreign : QStringList());
    EXPECT_EQ(entries(test::testRoot() + "/elsewhere"), QStringList{"notes.txt"});
    // The skip comes after the checks above, so the sweep of our own entries is tested for an
    // ordinary user too.
    if (!asRoot)
        GTEST_SKIP() << "entries of another user need root to make; only our own were swept";
    QFile theirs(temp + "/" + foreign[2] + "/transcript.json");
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs");
}

TEST_F(SessionRecordingStoreTest, TempFoldersGoOnlyOnceNoRunWorksInThem)
{
    const QString temp = QDir::tempPath();
    // A transcription of this run, under way.
    std::optional<TemporaryFiles::PrivateFolder> ours(std::in_place, "quillmere-whisper-");
    ASSERT_TRUE(ours->isValid());
    const QString inOurs = ours->filePath("chunk.wav");
    test::writeFile(inOurs, "audio");
    // One of another copy's, locked by its process, and one a run that ended left behind.
    const QString theirs = temp + "/quillmere-vad-Run4sX";
    const QString left = temp + "/quillmere-whisper-End7kQ";
    test::writeFile(theirs + "/chunk.wav", "audio");
    test::writeFile(left + "/chunk.wav", "audio");
    // The shell says so only once flock(1), which shares its lock, has ended: from then on the
    // shell, and the sleep it becomes, is the one holder, gone when the test has reaped it.
    QProcess other;
    // The argument after the script becomes $0, here the folder. Descriptor 9 is opened on the
    // folder itself and the lock belongs to that open descriptor, so it passes through exec to
    // sleep and lasts until sleep ends. The 30 s limit the life of a process left behind.
    other.start("/bin/sh",
                {"-c", R"(exec 9<"$0" && flock -x 9 && echo locked && exec sleep 30)", theirs});
    ASSERT_TRUE(other.waitForStarted());
    // A failed ASSERT returns from the test at once, so the holder is ended from a guard. After
    // the explicit kill further down, the guard finds nothing running and does nothing.
    const auto stop = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });
    ASSERT_TRUE(test::waitUntil([&] { return other.canReadLine(); }, 10000));
    ASSERT_EQ(other.readLine(), "locked\n");
    // Without this check, a lock that was never taken would show up only later as a folder wrongly
    // swept.
    ASSERT_EQ(FolderLock(theirs).state(), FolderLock::State::taken);

    test::await(SessionRecordingStore::sweepOrphanedSessions({}, {}));
    EXPECT_TRUE(QFile::exists(inOurs));
    EXPECT_TRUE(QFile::exists(theirs + "/chunk.wav"));
    EXPECT_FALSE(QFile::exists(left));

    // Once the other run ends, the next sweep takes what it left; ours goes with its run.
    other.kill();
    // The lock is released when the process has ended, not when the kill is sent, so the wait must
    // come before the next sweep.
    other.waitForFinished();
    test::await(SessionRecordingStore::sweepOrphanedSessions({}, {}));
    EXPECT_TRUE(QFile::exists(inOurs));
    EXPECT_FALSE(QFile::exists(theirs));
    const QString oursFolder = QFileInfo(inOurs).path();
    ours.reset();
    EXPECT_FALSE(QFile::exists(oursFolder));
}

namespace {

// Starts `program` through an intermediate child that forks it. With `keepParent` false the
// child exits at once, so the program is re-parented to the nearest subreaper, this test
// process; otherwise the child stays and waits for it. The program inherits no descriptor of
// ours, so a leaked one holds no pipe or lock of the test run.
struct Started
{
    // Remains -1 if the pipe cannot be made or no pid arrives, and is also -1 if the second fork
    // fails. Callers must check for a value above 0 before using it.
    pid_t program = -1;
    // With keepParent false this process has already been reaped when startVia returns, so its pid
    // must not be waited for or signalled.
    pid_t intermediate = -1;
};

// The program is a grandchild, so its pid is known only to the intermediate child, which sends it
// back as raw bytes through a pipe. The program is started by execv, which does not search PATH,
// so the caller gives a full path.
Started startVia(const QString& program, const QStringList& args, bool keepParent)
{
    // argv holds pointers into these byte arrays, so the list has to outlive the fork and stay
    // unchanged once argv is filled. Both are built before forking, which spares the children any
    // allocation.
    QList<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& arg : args)
        storage << arg.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // Starts above the three standard descriptors, which now lead to /dev/null. The pipe's
            // ends are closed here too, so a long-running program does not hold them open.
            for (int fd = 3; fd < 4096; ++fd)
                ::close(fd);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        [[maybe_unused]] auto n = ::write(pipeFds[1], &grandchild, sizeof grandchild);
        // While the child waits here, the program has a living parent and is no orphan. The child
        // leaves through _exit, so the exit handlers it copied from the test process do not run a
        // second time.
        if (keepParent)
            ::waitpid(grandchild, nullptr, 0);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Started started;
    started.intermediate = child;
    // The write end was closed just before, so if the child dies without writing, the read meets
    // the end of the pipe instead of blocking for good.
    [[maybe_unused]] auto n = ::read(pipeFds[0], &started.program, sizeof started.program);
    ::close(pipeFds[0]);
    // Waiting for the child also settles the order: once it has been reaped, its program already
    // has its new parent, so a sweep started after this call sees an orphan.
    if (!keepParent)
        ::waitpid(child, nullptr, 0);
    return started;
}

// The port is asked for on each call because several of these servers run at the same time.
QStringList whisperArgs(const QString& model)
{
    return {"-m",  model, "--host", "127.0.0.1", "--port", QString::number(test::freePort()),
            "-nt", "-bo", "5",      "-bs",       "5",      "-mc",
            "0"};
}

// A signal takes effect some time after it is sent, so this looks repeatedly and gives up with
// false after 5 s.
bool dies(pid_t pid)
{
    return test::waitUntil([pid] { return !ProcessInfo::isAlive(pid); }, 5000);
}

} // namespace

// Three servers differ in one respect each. The first is an orphan from our directory and must be
// killed; the second is an orphan from another directory; the third comes from our directory but
// still has its parent. The last two must live.
TEST_F(SessionRecordingStoreTest, OrphanedHelpersFromOurBinAreKilled)
{
    // Has to come before the programs are started: it makes orphans below this process its
    // children, and the fixture names this process as the one adoptive parent. Otherwise they
    // would go to another ancestor and the sweep would pass them by.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Our auxiliary-program directory, reached through a symbolic link.
    const QString runtime = test::installStandins({"whisper-server"});
    const QString link = test::testRoot() + "/resources-link";
    QFile::link(runtime, link);
    // The setting names the link, not the folder behind it, so a program has to be recognised as
    // ours even when its path is reported with the link resolved.
    qputenv("QUILLMERE_RESOURCES_DIR", QFile::encodeName(link));
    const QString elsewhere = test::testRoot() + "/elsewhere/whisper-server";
    QDir().mkpath(QFileInfo(elsewhere).path());
    QFile::copy(test::standinPath("whisper-server"), elsewhere);
    QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::ExeOwner);
    const QString model = test::testRoot() + "/whisper-model.bin";
    test::writeFile(model, "x");

    const pid_t ours = startVia(link + "/bin/whisper-server", whisperArgs(model), false).program;
    const pid_t foreign = startVia(elsewhere, whisperArgs(model), false).program;
    const Started adopted = startVia(link + "/bin/whisper-server", whisperArgs(model), true);
    // Whatever happens below, none of them outlives the test.
    const auto cleanup = qScopeGuard([&] {
        // The check matters: kill with a pid of -1, the value left by a failed start, would signal
        // every process this user may signal.
        for (pid_t pid : {ours, foreign, adopted.program})
            if (pid > 0)
                ::kill(pid, SIGKILL);
        // The orphans are children of this process by now and are reaped here. The adopted program
        // is its intermediate parent's to reap, so the wait for it returns at once with an error;
        // that parent then ends and is reaped last.
        for (pid_t pid : {ours, foreign, adopted.program, adopted.intermediate})
            if (pid > 0)
                ::waitpid(pid, nullptr, 0);
    });
    ASSERT_GT(ours, 0);
    ASSERT_GT(foreign, 0);
    ASSERT_GT(adopted.program, 0);
    // A pid exists from the fork on, but until execv succeeds it still runs the test's own
    // executable. A sweep in that gap would not recognise the server.
    ASSERT_TRUE(test::waitUntil([&] {
        return ProcessInfo::executablePath(ours).endsWith("/bin/whisper-server") &&
               ProcessInfo::executablePath(foreign).endsWith("/elsewhere/whisper-server");
    }));
    test::writeFile(QDir::tempPath() + "/quillmere-vad-left.txt", "x");

    // A recording root that cannot be listed stops the whole clean-up.
    const QString root = SessionRecordingStore::rootDir();
    QDir(root).removeRecursively();
    // A plain file in place of the folder makes listing fail, even for root. The sweep then cannot
    // tell what is left to keep, and both the orphan and the temporary file must be untouched.
    test::writeFile(root, "x");
    test::await(SessionRecordingStore::sweepOrphanedSessions({}, {}));
    EXPECT_TRUE(ProcessInfo::isAlive(ours));
    EXPECT_TRUE(QFile::exists(QDir::tempPath() + "/quillmere-vad-left.txt"));
    // With the file gone the same call does its work, which shows that the root alone had held it
    // back.
    QFile::remove(root);

    test::await(SessionRecordingStore::sweepOrphanedSessions({}, {}));
    EXPECT_TRUE(dies(ours));
    EXPECT_TRUE(ProcessInfo::isAlive(foreign));
    EXPECT_TRUE(ProcessInfo::isAlive(adopted.program));
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/quillmere-vad-left.txt"));
}

namespace {

// All four keys are needed: KeptFolderDecisions leaves out "end" and the folder is then not
// migrated.
QJsonObject legacyTurn(const char* speaker, const char* text, double start, double end)
{
    return {{"speaker", speaker}, {"text", text}, {"start", start}, {"end", end}};
}

void writeMetadata(const QString& folder, const QJsonObject& metadata)
{
    test::writeFile(folder + "/debug-metadata.json", QJsonDocument(metadata).toJson());
}

// The two start times use different offsets: 14:30 at +02:00 is 12:30 UTC, one minute before the
// other side's 12:31. Flags and markers are set to values that stand out, so a test can tell which
// of them reach the meeting. Tests that need a variant change a copy.
const QJsonObject fullMetadata{
    {"youStartedAt", "2023-05-01T14:30:00+02:00"},
    {"themStartedAt", "2023-05-01T12:31:00Z"},
    {"pauseMarkers", QJsonArray{}},
    {"deviceSwitchMarkers", QJsonArray{1.5}},
    {"diarizationDegraded", true},
    {"transcriptionDegraded", true},
    {"mergedTranscript",
     QJsonArray{legacyTurn("You", "Hello there", 0.5, 2.25), legacyTurn("Them", "Hi", 2.5, 3)}},
};

} // namespace

TEST_F(SessionRecordingStoreTest, KeptFolderBecomesAStableTranscriptOnlyMeeting)
{
    const QString folder = SessionRecordingStore::debugDir() + "/2023-05-01 Acme call";
    writeMetadata(folder, fullMetadata);
    test::writeFile(folder + "/you.wav", "x");

    const auto first = SessionRecordingStore::migrateKeptRecordings();
    ASSERT_EQ(first.size(), 1);
    const CallSession& meeting = first[0];
    // Written out as a literal because the id must be the same in every run: it is how a later
    // start recognises a meeting it has already stored.
    EXPECT_EQ(meeting.id, QUuid("{073E3FED-C97D-541C-8131-762FC1324E83}"));
    EXPECT_EQ(meeting.id.version(), QUuid::Sha1); // the version nibble 5
    EXPECT_EQ(meeting.id.variant(), QUuid::DCE);  // the variant bits 10
    // Counted in seconds from the start of 2001 UTC: 12:30 UTC on that day is 1,682,944,200 in
    // Unix time, and taking off 978,307,200 leaves 704,637,000.
    EXPECT_EQ(meeting.startedAt, 704637000.0);    // youStartedAt
    EXPECT_EQ(meeting.status, CallSession::Status::done());
    EXPECT_EQ(meeting.title, "Earlier call (transcript only)");
    EXPECT_EQ(meeting.sessionDirectory, QUrl::fromLocalFile(folder));
    EXPECT_EQ(meeting.youRecordingURL, QUrl::fromLocalFile(folder + "/you.wav"));
    // The URL is filled in although this folder has no such file; just you.wav was written.
    EXPECT_EQ(meeting.themRecordingURL, QUrl::fromLocalFile(folder + "/them.wav"));
    ASSERT_EQ(meeting.mergedTranscript.size(), 2);
    EXPECT_EQ(meeting.mergedTranscript[0].speaker, "You");
    EXPECT_EQ(meeting.mergedTranscript[0].text, "Hello there");
    EXPECT_EQ(meeting.mergedTranscript[0].start, 0.5);
    EXPECT_EQ(meeting.mergedTranscript[0].end, 2.25);
    EXPECT_NE(meeting.mergedTranscript[0].id, meeting.mergedTranscript[1].id);
    EXPECT_TRUE(meeting.transcriptionDegraded);
    // The metadata says true here, yet the flag is not taken over. The switch marker is dropped as
    // well, and youStartedAt serves to set startedAt while its own field stays empty.
    EXPECT_FALSE(meeting.diarizationDegraded);
    EXPECT_TRUE(meeting.summaryFailed);
    EXPECT_FALSE(meeting.meetingSummary);
    EXPECT_TRUE(meeting.deviceSwitchMarkers.isEmpty());
    EXPECT_FALSE(meeting.youStartedAt);
    EXPECT_TRUE(QFile::exists(folder + "/you.wav")); // migration writes and deletes nothing

    // A second start: the same id, and the turns get fresh ids.
    const auto second = SessionRecordingStore::migrateKeptRecordings();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].id, meeting.id);
    EXPECT_NE(second[0].mergedTranscript[0].id, meeting.mergedTranscript[0].id);
}

TEST_F(SessionRecordingStoreTest, TwoStartsStoreOneMeetingAndFreeTheFolder)
{
    const QString folder = SessionRecordingStore::debugDir() + "/kept-1";
    writeMetadata(folder, fullMetadata);
    test::writeFile(folder + "/them.wav", "x");

    // What the application model does at each start.
    const auto start = [] {
        // The order protects the transcript: load, migrate, merge by id, write, and only then free
        // the folders. Freeing a folder before its meeting is written could lose the only copy.
        MeetingStore store;
        QList<CallSession> meetings = store.load();
        const auto migrated = SessionRecordingStore::migrateKeptRecordings();
        for (const CallSession& m : migrated) {
            // The stable id prevents a duplicate if a folder is still there at the next start, for
            // instance because an earlier start ended before freeing it.
            if (std::none_of(meetings.begin(), meetings.end(),
                             [&](const CallSession& e) { return e.id == m.id; }))
                meetings << m;
        }
        std::sort(meetings.begin(), meetings.end(), [](const CallSession& a, const CallSession& b) {
            return a.startedAt < b.startedAt;
        });
        store.sync(meetings);
        QList<QUrl> stored;
        for (const CallSession& m : migrated) {
            // The meeting's file on disk is taken as the proof that it was stored; a folder whose
            // meeting has no file is not reported and keeps its metadata.
            if (QFile::exists(store.directory() + "/" +
                              m.id.toString(QUuid::WithoutBraces).toUpper() + ".json"))
                stored << m.sessionDirectory;
        }
        SessionRecordingStore::removeKeptAudio(stored);
    };
    start();
    EXPECT_FALSE(QFile::exists(folder));
    // The folder is already gone, so this start migrates nothing and must leave the one stored
    // meeting as it is.
    start();
    const auto meetings = MeetingStore().load();
    ASSERT_EQ(meetings.size(), 1);
    // The id follows from the folder's name alone, without its path or contents.
    EXPECT_EQ(meetings[0].id, SessionRecordingStore::stableID("kept-1"));
}

// A folder goes completely when it has the marker, has no metadata, has an empty transcript, or
// its meeting is reported stored. Otherwise it loses its audio and keeps the rest: metadata that
// cannot be read stays on disk, and a readable folder not yet reported can be migrated again.
TEST_F(SessionRecordingStoreTest, KeptFolderDecisions)
{
    const QString debug = SessionRecordingStore::debugDir();
    QJsonObject emptyTranscript = fullMetadata;
    emptyTranscript.insert("mergedTranscript", QJsonArray{});
    QJsonObject fractional = fullMetadata;
    // Differs from the accepted date only by its fraction of a second, and that is enough for the
    // folder not to be migrated.
    fractional.insert("youStartedAt", "2023-05-01T14:30:00.250+02:00");
    QJsonObject noZone = fullMetadata;
    // The bad date is the other side's, while youStartedAt is still readable; one unreadable date
    // rejects the whole folder.
    noZone.insert("themStartedAt", "2023-05-01T14:30:00");
    QJsonObject brokenTurn = fullMetadata;
    brokenTurn.insert("mergedTranscript",
                      QJsonArray{QJsonObject{{"speaker", "You"}, {"text", "x"}, {"start", 1}}});
    const struct
    {
        const char* folder;
        // Empty means that no metadata file is written at all, unlike a file that cannot be read.
        std::optional<QJsonObject> metadata;
        bool marker;
        bool migrated;     // migrateKeptRecordings returns it
        bool passImported; // the caller reports its meeting stored
        const char* after; // "gone", "no audio" or "all"
    } cases[] = {
        {.folder = "readable",
         .metadata = fullMetadata,
         .marker = false,
         .migrated = true,
         .passImported = false,
         .after = "no audio"},
        {.folder = "readable-stored",
         .metadata = fullMetadata,
         .marker = false,
         .migrated = true,
         .passImported = true,
         .after = "gone"},
        {.folder = "marker",
         .metadata = fullMetadata,
         .marker = true,
         .migrated = false,
         .passImported = false,
         .after = "gone"},
        {.folder = "empty-transcript",
         .metadata = emptyTranscript,
         .marker = false,
         .migrated = false,
         .passImported = false,
         .after = "gone"},
        {.folder = "no-metadata",
         .metadata = std::nullopt,
         .marker = false,
         .migrated = false,
         .passImported = false,
         .after = "gone"},
        {.folder = "fractional-date",
         .metadata = fractional,
         .marker = false,
         .migrated = false,
         .passImported = false,
         .after = "no audio"},
        {.folder = "zone-less-date",
         .metadata = noZone,
         .marker = false,
         .migrated = false,
         .passImported = false,
         .after = "no audio"},
        {.folder = "broken-turn",
         .metadata = brokenTurn,
         .marker = false,
         .migrated = false,
         .passImported = false,
         .after = "no audio"},
        {.folder = "broken-with-marker",
         .metadata = brokenTurn,
         .marker = true,
         .migrated = false,
         .passImported = false,
         .after = "gone"},
    };
    for (const auto& c : cases) {
        const QString folder = debug + "/" + c.folder;
        if (c.metadata)
            writeMetadata(folder, *c.metadata);
        // The upper-case extension and the .caf file have to be recognised as audio too; notes.txt
        // stands for whatever else a folder may hold.
        for (const char* file : {"you.wav", "them.WAV", "old.caf", "notes.txt"})
            test::writeFile(folder + "/" + file, "x");
        if (c.marker)
            test::writeFile(folder + "/imported-to-meetings", "x");
    }
    test::writeFile(debug + "/RECOVERED-x/you.wav", "x");
    test::writeFile(debug + "/IMPORTED-y/you.wav", "x");

    QStringList migrated;
    for (const CallSession& m : SessionRecordingStore::migrateKeptRecordings())
        migrated << m.sessionDirectory.toLocalFile().section('/', -1);
    QList<QUrl> stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(migrated.contains(c.folder), c.migrated);
        // The trailing slash checks that the path is cleaned before it is matched with a folder.
        if (c.passImported)
            stored << QUrl::fromLocalFile(debug + "/" + c.folder + "/");
    }
    SessionRecordingStore::removeKeptAudio(stored);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = debug + "/" + c.folder;
        if (QLatin1String(c.after) == QLatin1String("gone")) {
            EXPECT_FALSE(QFile::exists(folder));
        } else {
            QStringList left{"notes.txt"};
            if (c.metadata)
                left.prepend("debug-metadata.json");
            EXPECT_EQ(entries(folder), left);
        }
    }
    EXPECT_TRUE(QFile::exists(debug + "/RECOVERED-x/you.wav"));
    EXPECT_TRUE(QFile::exists(debug + "/IMPORTED-y/you.wav"));
}

TEST_F(SessionRecordingStoreTest, MeetingWithoutDatesStartsAtTheFolderTime)
{
    const QString folder = SessionRecordingStore::debugDir() + "/undated";
    QJsonObject metadata = fullMetadata;
    // The two dates are missing in different ways, one key absent and one null. Both count as no
    // date, not as a date that cannot be read, so the folder is still migrated.
    metadata.remove("youStartedAt");
    metadata.insert("themStartedAt", QJsonValue::Null);
    writeMetadata(folder, metadata);
    const utimbuf times{1'700'000'000, 1'700'000'000};
    // Set after the metadata is written, because creating a file in a folder updates the folder's
    // own modification time.
    ASSERT_EQ(::utime(QFile::encodeName(folder).constData(), &times), 0);
    const auto meetings = SessionRecordingStore::migrateKeptRecordings();
    ASSERT_EQ(meetings.size(), 1);
    // The folder's Unix time moved to the 2001 epoch: 1,700,000,000 less 978,307,200 is
    // 721,692,800.
    EXPECT_EQ(meetings[0].startedAt, 1'700'000'000.0 - 978'307'200.0);
}

/*
 * Takes first-run model setup through its states against folders on disk and a local HTTP server,
 * then checks the states it reported and the files it left. The fixture gives each test its own
 * folder tree and server, and setup() ties a FirstRunModelSetup to both with short delays. Tests
 * prepare folders first, then call run() and startDownload(), whose order is itself under test.
 * The work finishes asynchronously, so results are awaited with reaches() or waitUntil(), while
 * the server's manifest may change in the middle of a retry loop.
 */
#include "runtime/FirstRunModelSetup.h"

#include "platform/HttpClient.h"
#include "records/CallLanguages.h"
#include "runtime/ModelDownloader.h"
#include "support/Files.h"
#include "support/ModelFileServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillmere;
using quillmere::test::writeFile;
using namespace std::chrono_literals;
using State = FirstRunModelSetup::State;
using Kind = State::Kind;

namespace {

// Together these complete setup at the memory size and language the fixture sets. The order
// matters: serveRequired() lists them in this order, the progress checks expect the first and last
// names, and one test leaves out the last.
const QStringList essentials{"whisper-base.en.bin", "nomic-embed-v2.gguf", "ggml-large-v3.bin",
                             "gemma4-e2b-q4.gguf"};

// The setup object is a local of the test body, so it is destroyed before TearDown() and before
// the server and the states list that its callbacks use.
class FirstRunModelSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter goes up before use, so the first test works in case-1 and no two tests in
        // this process share a folder.
        base = test::testRoot() + QStringLiteral("/case-%1").arg(++counter);
        appSupport = base + "/Quillmere";
        models = appSupport + "/models";
        appDir = base + "/app/bin";
        // Only the application folder is made here. The models path stays free, which lets a test
        // put a plain file there to make copying fail.
        QDir().mkpath(appDir);
        // The selection is set through a static call, so it is set again for each test rather than
        // taken over from the one before.
        CallLanguages::setSelected({"en"});
    }
    void TearDown() override
    {
        // Idle keep-alive connections would hold the server's shutdown for seconds.
        HttpClient::shared().clearConnectionCache();
    }

    std::unique_ptr<FirstRunModelSetup> setup()
    {
        auto s = std::make_unique<FirstRunModelSetup>(models);
        s->setApplicationDir(appDir);
        s->setRetryDelay(30ms);
        // 8 GiB, fixed so that the choice of models doesn't depend on the machine running the
        // test.
        s->setPhysicalMemory(8ULL << 30);
        // The downloader is created inside the setup object, so this signal is the place to
        // redirect it to the local server before it fetches anything.
        QObject::connect(
            s.get(), &FirstRunModelSetup::downloaderCreated, [this](ModelDownloader* d) {
                d->setManifestUrl(QUrl(server.url("/manifest.json")));
                d->setDelays({1ms, 10ms, 1ms});
                // An empty optional gives no free-space figure, which keeps the real disk of the
                // machine out of the result.
                d->setFreeSpace([](const QString&) { return std::optional<qint64>(); });
            });
        // Records each state change in order, including short-lived states that polling with
        // reaches() could miss. The raw pointer can't dangle here, because the connection ends
        // with its sender.
        QObject::connect(s.get(), &FirstRunModelSetup::stateChanged,
                         [this, raw = s.get()] { states << raw->state(); });
        return s;
    }
    void serveRequired(const QStringList& files)
    {
        QJsonArray list;
        for (const QString& file : files) {
            // The size is taken before the append, so four files get 1000, 1010, 1020 and 1030
            // bytes. Serving a longer list with the same beginning gives the earlier files the
            // same sizes again.
            const qint64 size = 1000 + 10 * list.size();
            server.addPatternFile(file, size);
            list.append(QJsonObject{{"file", file},
                                    {"url", server.fileUrl(file)},
                                    {"bytes", size},
                                    {"sha256", test::ModelFileServer::patternSha256(size)},
                                    {"required", true}});
        }
        server.setManifest(QJsonDocument(QJsonObject{{"models", list}}).toJson());
    }
    // Compares the whole state, including message and progress numbers. Tests that can't know the
    // full message compare only the kind.
    static bool reaches(const FirstRunModelSetup& s, const State& state, int ms = 10000)
    {
        return test::waitUntil([&] { return s.state() == state; }, ms);
    }

    static int counter;
    test::ModelFileServer server;
    QString base, appSupport, models, appDir;
    QList<State> states;
};

int FirstRunModelSetupTest::counter = 0;

} // namespace

TEST_F(FirstRunModelSetupTest, AllPresentIsReadyWithoutLookingFurther)
{
    // The last two names differ from those in essentials, so setup has to accept other variants of
    // these models as well.
    for (const char* file : {"whisper-base.en.bin", "nomic-embed-v2.gguf",
                             "ggml-large-v3-turbo-q5_0.bin", "gemma4-e4b-q4.gguf"})
        writeFile(models + "/" + file, "x");
    writeFile(base + "/app/models/extra.bin", "x"); // would be copied if it were looked at
    // The old log, a single model file and a whole model folder have to go even though setup has
    // nothing to copy or download.
    writeFile(appSupport + "/pipeline-debug.log", "x");
    writeFile(models + "/3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx", "x");
    writeFile(models + "/sherpa-onnx-pyannote-segmentation-3-0/model.onnx", "x");

    auto s = setup();
    s->run();
    ASSERT_TRUE(reaches(*s, State::of(Kind::ready)));
    EXPECT_EQ(states, QList<State>{State::of(Kind::ready)});
    EXPECT_FALSE(QFile::exists(models + "/extra.bin"));
    EXPECT_FALSE(QFile::exists(appSupport + "/pipeline-debug.log"));
    EXPECT_FALSE(QFile::exists(models + "/3dspeaker_speech_campplus_sv_en_voxceleb_16k.onnx"));
    EXPECT_FALSE(QFile::exists(models + "/sherpa-onnx-pyannote-segmentation-3-0"));

    // Once setup is ready, a request is still remembered but starts no download, and a second
    // run() reports no new state.
    s->startDownload();
    s->run();
    EXPECT_TRUE(s->downloadRequested());
    EXPECT_FALSE(s->isDownloading());
    // The condition is never true, so this is a plain 50 ms wait in which a late state change
    // could still arrive.
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(server.manifestRequests(), 0);
}

TEST_F(FirstRunModelSetupTest, LeftoversOfAnInterruptedCopyGoAtTheStart)
{
    // A quit in the middle of a copy left a staging file and a staging folder behind.
    writeFile(models + "/ggml-large-v3.bin.copying", QByteArray(4096, 'x'));
    writeFile(models + "/sherpa-onnx-vad.copying/silero.onnx", "x");
    writeFile(models + "/.hidden.copying", "x");
    writeFile(models + "/notes.copying.txt", "x"); // not a staging name
    auto s = setup();
    s->run();
    // Checked straight after run(), so the leftovers must be gone before run() returns. Without
    // QDir::Hidden the listing would skip .hidden.copying and the check would pass with that file
    // still there.
    EXPECT_TRUE(QDir(models).entryList({"*.copying"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(models + "/notes.copying.txt"));
    ASSERT_TRUE(reaches(*s, State::of(Kind::waitingForAgreement)));
}

TEST_F(FirstRunModelSetupTest, CopiesTheSiblingFolderItemByItem)
{
    // The application's own folder wins over its parent's.
    const QString sibling = appDir + "/models";
    // This parent folder would be used only if the application's own folder had no models folder;
    // its file must not turn up in the result.
    writeFile(base + "/app/models/ignored.bin", "x");
    writeFile(sibling + "/.hidden", "x");
    writeFile(sibling + "/gemma4-e2b-q4.gguf", "new answer model");
    writeFile(sibling + "/nomic-embed-v2.gguf", "x");
    writeFile(sibling + "/folder/inner.bin", "inner");
    writeFile(sibling + "/whisper-base.en.bin", "x");
    // An older file of the same name is already in place, so the copy has to replace it rather
    // than skip it.
    writeFile(models + "/gemma4-e2b-q4.gguf", "old");

    auto s = setup();
    s->run();
    ASSERT_TRUE(reaches(*s, State::of(Kind::ready)));
    QList<qint64> indexes;
    for (const State& state : states) {
        if (state.kind == Kind::copying) {
            indexes << state.index;
            // The hidden file, three model files and the folder make five items; a folder counts
            // once, whatever it holds.
            EXPECT_EQ(state.total, 5);
        }
    }
    EXPECT_EQ(indexes, QList<qint64>({1, 2, 3, 4, 5}));
    EXPECT_EQ(states.last(), State::of(Kind::ready)); // though no transcription model came
    QFile replaced(models + "/gemma4-e2b-q4.gguf");
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), "new answer model");
    EXPECT_TRUE(QFile::exists(models + "/folder/inner.bin"));
    EXPECT_TRUE(QFile::exists(models + "/.hidden"));
    EXPECT_FALSE(QFile::exists(models + "/ignored.bin"));
    EXPECT_TRUE(QDir(models).entryList({"*.copying"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST_F(FirstRunModelSetupTest, FailedCopyStopsWithTheItemsName)
{
    writeFile(appDir + "/models/whisper-base.en.bin", "x");
    writeFile(models, "x"); // the models directory is a file: nothing can be copied into it
    auto s = setup();
    s->run();
    // Only the kind is awaited, because the text in brackets is the reason for the failed copy and
    // isn't fixed here.
    ASSERT_TRUE(test::waitUntil([&] { return s->state().kind == Kind::failed; }));
    const QString message = s->state().message;
    EXPECT_TRUE(
        message.startsWith("Couldn't set up Quillmere: copying whisper-base.en.bin failed ("))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("). Quit and reopen Quillmere to try again."));
    // Failure is final for this object: neither a download request nor another run() leaves the
    // failed state.
    s->startDownload();
    s->run();
    EXPECT_EQ(s->state().kind, Kind::failed);
}

TEST_F(FirstRunModelSetupTest, UnreadableSiblingFolderFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can read any folder";
    writeFile(appDir + "/models/a.bin", "x");
    // Without the read and execute rights the folder exists but can't be listed. Root ignores
    // these rights, hence the skip above.
    QFile::setPermissions(appDir + "/models", QFile::WriteOwner);
    auto s = setup();
    s->run();
    // An EXPECT rather than an ASSERT, so the rights are given back below even when this check
    // fails.
    EXPECT_TRUE(reaches(*s, State::failed("Couldn't read the models folder next to Quillmere.")));
    QFile::setPermissions(appDir + "/models",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FirstRunModelSetupTest, EarlyRequestDownloadsAtOnceWithCumulativeProgress)
{
    serveRequired(essentials);
    auto s = setup();
    // A request made before run() is kept but changes nothing yet; the download begins only once
    // run() has found files missing.
    s->startDownload();
    EXPECT_EQ(s->state(), State::of(Kind::checking));
    EXPECT_FALSE(s->isDownloading());
    s->run();
    ASSERT_TRUE(reaches(*s, State::of(Kind::ready)));
    ASSERT_GE(states.size(), 3);
    // The waiting state is still reported, although the agreement was given beforehand.
    EXPECT_EQ(states.first(), State::of(Kind::waitingForAgreement));
    const qint64 total = 1000 + 1010 + 1020 + 1030;
    // Progress covers all files together: it starts at 0 of 4060 and ends at 4060 of 4060 with the
    // last file, instead of starting over for each one.
    EXPECT_EQ(states[1], State::downloading("whisper-base.en.bin", 0, total));
    EXPECT_EQ(states[states.size() - 2], State::downloading("gemma4-e2b-q4.gguf", total, total));
    qint64 last = 0;
    // Leaves out the first state (waiting) and the last (ready). In a downloading state, index
    // holds the bytes done, which may repeat but must not fall.
    for (const State& state : states.mid(1, states.size() - 2)) {
        EXPECT_EQ(state.kind, Kind::downloading);
        EXPECT_GE(state.index, last);
        last = state.index;
    }
    for (const QString& file : essentials)
        EXPECT_TRUE(QFile::exists(models + "/" + file));
}

TEST_F(FirstRunModelSetupTest, ManifestWithoutEveryEssentialKeepsRetrying)
{
    // The three listed files can all be fetched, yet setup must not count as done while the fourth
    // is missing.
    serveRequired(essentials.mid(0, 3));
    auto s = setup();
    s->run();
    ASSERT_TRUE(reaches(*s, State::of(Kind::waitingForAgreement)));
    s->startDownload();
    const State retrying =
        State::downloadPaused(QString::fromUtf8("Some of Quillmere's AI models are still missing. "
                                                "Retrying\u2026"));
    ASSERT_TRUE(reaches(*s, retrying));
    // Three more manifest requests from here on show that the loop keeps trying while the visible
    // state stays the same.
    const int requests = server.manifestRequests();
    ASSERT_TRUE(test::waitUntil([&] { return server.manifestRequests() >= requests + 3; }));
    EXPECT_EQ(s->state(), retrying);
    s->startDownload(); // the loop runs already
    EXPECT_EQ(s->state(), retrying);

    // Once the list holds the last essential file, the next attempt finishes setup.
    serveRequired(essentials);
    EXPECT_TRUE(reaches(*s, State::of(Kind::ready)));
    EXPECT_FALSE(s->isDownloading());
}

TEST_F(FirstRunModelSetupTest, DownloadFailuresPauseWithTheSetupSentence)
{
    server.setManifest("gone", 404);
    auto s = setup();
    s->run();
    s->startDownload();
    ASSERT_TRUE(reaches(
        *s, State::downloadPaused("Quillmere's download server didn't provide the list of AI "
                                  "models (error 404). This isn't your connection; Quillmere will "
                                  "keep trying. If it continues, use Send feedback in the Help "
                                  "menu.")));
    // Only the server changes here; the running retry loop must pick the new list up without
    // another startDownload().
    serveRequired(essentials);
    EXPECT_TRUE(reaches(*s, State::of(Kind::ready)));
}

namespace {
// Qt takes a plain function pointer as message handler, which can't capture a local list, so the
// list is reached through this pointer. While it is null, messages are dropped.
QStringList* capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (capturedLog)
        *capturedLog << message;
}
} // namespace

TEST_F(FirstRunModelSetupTest, RetiredModelThatCannotBeRemovedIsLogged)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can remove any file";
    writeFile(models + "/3dspeaker_speech_eres2net_sv_en_voxceleb_16k.onnx", "x");
    // Deleting a file needs write permission on its folder, so taking that away makes the removal
    // fail while the file can still be found.
    QFile::setPermissions(models, QFile::ReadOwner | QFile::ExeOwner);
    QStringList log;
    capturedLog = &log;
    const auto previous = qInstallMessageHandler(captureLog);
    auto s = setup();
    s->run();
    // The handler is taken out before any check, so it can't outlive the local list. The message
    // therefore has to be logged before run() returns.
    qInstallMessageHandler(previous);
    capturedLog = nullptr;
    // Comes before the ASSERT below, which would leave the test early and the folder
    // write-protected.
    QFile::setPermissions(models, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Exactly one message is expected, so any other log output during run() also fails the test.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Quillmere: couldn't remove retired model "
                                  "3dspeaker_speech_eres2net_sv_en_voxceleb_16k.onnx: "));
}

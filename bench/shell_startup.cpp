// Times the start of the application with a long meeting history of one-hour meetings (200
// turns each): from nothing to the main window's main content, with the models already set up
// and the model programs being the compiled stand-ins. Prints the wall time, the process's
// processor time (all its threads; what a loaded machine does not inflate) and the memory it
// grew by, against the size of the meeting files; and checks that the start wrote no meeting.
// Usage: bench_shell_startup [stored meetings, default 2000]
#include "app/AppModel.h"
#include "platform/Preferences.h"
#include "records/CallLanguages.h"
#include "records/JsonConventions.h"
#include "records/MeetingStore.h"
#include "ui/design/QMTheme.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QuillmereApp.h"
#include "ui/shell/RootView.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchMemory.h"
#include "BenchResult.h"
#include "SampleMeeting.h"

#include "support/StandinRuntime.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <malloc.h>
#include <sys/stat.h>
#include <utility>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

// A file replaced or written to has another inode or modification time.
using FileStamp = std::pair<ino_t, qint64>;

// Packs the modification time into nanoseconds, so 5 s and 20 ns become 5'000'000'020, and two
// writes within the same second can still differ. A path that cannot be read gives the zero pair,
// so a file that disappears between two calls compares as changed.
FileStamp stampOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

} // namespace

int main(int argc, char** argv)
{
    // Stands outside the inner block, so it is set up before the application object and outlives
    // everything built in that block.
    IsolatedEnvironment environment;
    const int count = argc > 1 ? wholeNumber(argv[1], "stored meetings") : 2000;
    // Kept outside the block so the exit code survives it: the window, the model and the
    // application object are all destroyed before main returns.
    int rc = 0;
    {
        QApplication application(argc, argv);
        QuillmereApp::describeApplication();
        QApplication::setQuitOnLastWindowClosed(false);

        // A returning user: onboarding done, terms accepted, languages chosen, models in place.
        {
            // The list has its own scope so that its memory is freed before the baseline below is
            // read.
            QList<CallSession> meetings;
            for (int i = 0; i < count; ++i)
                meetings << bench::makeSampleMeeting(i, 200);
            MeetingStore().sync(meetings);
        }
        // Listed once and stamped in the same order, so stamps[i] belongs to files[i] when the two
        // are compared after the start.
        const QFileInfoList files =
            QDir(MeetingStore::defaultDirectory()).entryInfoList(QDir::Files, QDir::Name);
        qint64 fileBytes = 0;
        QList<FileStamp> stamps;
        for (const QFileInfo& file : files) {
            fileBytes += file.size();
            stamps << stampOf(file.filePath());
        }
        Preferences::setInt(QStringLiteral("com.quillmere.onboardingCompletedVersion"), 1);
        Preferences::setString(QStringLiteral("com.quillmere.acceptedTermsVersion"),
                               QStringLiteral("1.1"));
        CallLanguages::setSelected({QStringLiteral("en")});
        // Needed before the model is built: its constructor looks in the models directory to
        // choose the transcription and answer models.
        placeModelFiles({"whisper-base.en.bin", "nomic-embed-v2.gguf",
                         "ggml-large-v3-turbo-q5_0.bin", "gemma4-e2b-q4.gguf"});
        test::installStandins({"llama-server", "whisper-server", "whisper-cli", "sherpa-onnx-vad"});
        // A loopback address, so a request for the policy does not leave this machine.
        qputenv("QUILLMERE_UPDATE_POLICY_URL", "http://127.0.0.1:9/policy.json");

        ::malloc_trim(0);
        const qint64 residentBefore = processStatusBytes("VmRSS:");
        const qint64 cpuBefore = processCpuNs();
        QElapsedTimer timer;
        timer.start();
        QMTheme::install();
        // The constructor reads all stored meetings on this thread and passes them through
        // setCallSessions, which also syncs them to the store. Loading is therefore part of this
        // time, and the sync is one place where an unwanted write could come from.
        auto model = std::make_unique<AppModel>(benchServices());
        const double modelMs = msSince(timer);
        // Read now, because the next statement moves the model away and leaves this pointer null.
        const qsizetype loaded = model->callSessions().size();
        QuillmereApp app(std::move(model), ShellServices::production());
        app.show();
        const double shownMs = msSince(timer);
        auto* root = app.mainWindow().findChild<RootView*>(QStringLiteral("rootView"));
        // Stays negative if the progress screen is never observed, and its line is then not
        // printed.
        double startingMs = -1;
        // An error screen ends the wait as well, so a failed start is reported without using up
        // the whole limit. The switch below tells the outcomes apart.
        test::waitUntil(
            [&] {
                if (startingMs < 0 && root->gateScreen() == GateLogic::Screen::startupProgress)
                    startingMs = msSince(timer);
                return root->gateScreen() == GateLogic::Screen::mainContent ||
                       root->gateScreen() == GateLogic::Screen::startupError;
            },
            30000);
        const double contentMs = msSince(timer);
        // Summed over threads, so it can exceed the wall time: three threads busy for 400 ms each
        // count as 1200 ms.
        const double cpuMs = double(processCpuNs() - cpuBefore) / 1e6;
        // Taken while the window and the model are still alive, so what they hold is counted.
        const qint64 grown = processStatusBytes("VmRSS:") - residentBefore;
        int rewritten = 0;
        // Each differing stamp adds one. Only files present before the start are compared, so a
        // newly created one is not counted.
        for (qsizetype i = 0; i < files.size(); ++i)
            rewritten += stampOf(files[i].filePath()) != stamps[i];

        std::printf("stored meetings: %d of 200 turns (loaded %lld), files %.1f MB\n", count,
                    static_cast<long long>(loaded), double(fileBytes) / 1e6);
        std::printf("application model built: %.1f ms\n", modelMs);
        std::printf("main window shown: %.1f ms\n", shownMs);
        if (startingMs >= 0)
            std::printf("gate at \"Starting local models\": %.1f ms\n", startingMs);
        switch (root->gateScreen()) {
        case GateLogic::Screen::mainContent:
            std::printf("main content: %.1f ms (target under 1500 ms)\n", contentMs);
            break;
        case GateLogic::Screen::startupError:
            std::printf("start-up error after %.1f ms: %s\n", contentMs,
                        qPrintable(app.model().serverError().value_or(QString())));
            rc = 1;
            break;
        // The wait ran out, so the time printed here is how long it lasted, not a time to content.
        default:
            std::printf("no main content after %.1f ms (gate still at screen %d)\n", contentMs,
                        int(root->gateScreen()));
            rc = 1;
        }
        std::printf("processor time to the main content (all threads): %.0f ms\n", cpuMs);
        std::printf("memory grown by: %.1f MB (%.2f x the files)\n", double(grown) / 1e6,
                    double(grown) / double(std::max<qint64>(fileBytes, 1)));
        std::printf("meeting files written by the start: %d\n", rewritten);
        result("main_content", contentMs, Goal::below, 1500, "ms");
        result("main_content_cpu", cpuMs, Goal::below, 1500, "ms");
        // The divisor is at least 1, which avoids dividing by zero when no meetings are stored.
        // With 100 MB of files, growth of 120 MB gives 1.2, within the goal of 1.5.
        result("memory_vs_files", double(grown) / double(std::max<qint64>(fileBytes, 1)),
               Goal::atMost, 1.5, "ratio");
        result("meeting_files_written", rewritten, Goal::atMost, 0, "files");
    }
    return rc;
}

// Times the start of the application with a long meeting history: from nothing to the main
// window's main content, with the models already set up and the model programs being the
// compiled stand-ins. Run by hand; prints its figures.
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
#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "SampleMeeting.h"

#include "support/StandinRuntime.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace quillmere;
using namespace quillmere::bench;

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    int rc = 0;
    {
        QApplication application(argc, argv);
        QuillmereApp::describeApplication();
        QApplication::setQuitOnLastWindowClosed(false);

        // A returning user: onboarding done, terms accepted, languages chosen, models in place.
        QList<CallSession> meetings;
        for (int i = 0; i < count; ++i)
            meetings << bench::makeSampleMeeting(i, 40);
        MeetingStore().sync(meetings);
        Preferences::setInt(QStringLiteral("com.quillmere.onboardingCompletedVersion"), 1);
        Preferences::setString(QStringLiteral("com.quillmere.acceptedTermsVersion"),
                               QStringLiteral("1.1"));
        CallLanguages::setSelected({QStringLiteral("en")});
        placeModelFiles({"whisper-base.en.bin", "nomic-embed-v2.gguf",
                         "ggml-large-v3-turbo-q5_0.bin", "gemma4-e2b-q4.gguf"});
        test::installStandins({"llama-server", "whisper-server", "whisper-cli", "sherpa-onnx-vad"});
        qputenv("QUILLMERE_UPDATE_POLICY_URL", "http://127.0.0.1:9/policy.json");

        QElapsedTimer timer;
        timer.start();
        QMTheme::install();
        auto model = std::make_unique<AppModel>(benchServices());
        const double modelMs = msSince(timer);
        const qsizetype loaded = model->callSessions().size();
        QuillmereApp app(std::move(model), ShellServices::production());
        app.show();
        const double shownMs = msSince(timer);
        RootView* root = app.mainWindow().rootView();
        double startingMs = -1;
        test::waitUntil(
            [&] {
                if (startingMs < 0 && root->screen() == GateLogic::Screen::startupProgress)
                    startingMs = msSince(timer);
                return root->screen() == GateLogic::Screen::mainContent ||
                       root->screen() == GateLogic::Screen::startupError;
            },
            30000);
        const double contentMs = msSince(timer);

        std::printf("stored meetings: %d (loaded %lld)\n", count, static_cast<long long>(loaded));
        std::printf("application model built: %.1f ms\n", modelMs);
        std::printf("main window shown: %.1f ms\n", shownMs);
        if (startingMs >= 0)
            std::printf("gate at \"Starting local models\": %.1f ms\n", startingMs);
        switch (root->screen()) {
        case GateLogic::Screen::mainContent:
            std::printf("main content: %.1f ms (target under 1500 ms)\n", contentMs);
            break;
        case GateLogic::Screen::startupError:
            std::printf("start-up error after %.1f ms: %s\n", contentMs,
                        qPrintable(app.model().serverError().value_or(QString())));
            rc = 1;
            break;
        default:
            std::printf("no main content after %.1f ms (gate still at screen %d)\n", contentMs,
                        int(root->screen()));
            rc = 1;
        }
        result("main_content", contentMs, Goal::below, 1500, "ms");
    }
    return rc;
}

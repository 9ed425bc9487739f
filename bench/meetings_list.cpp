// Times the meetings screen over a long history: building it with every stored meeting, and
// following a change of one meeting (a keystroke in a title), as the model publishes it.
// Usage: bench_meetings_list [meetings=2000] [changes=200]
#include "app/AppModel.h"
#include "records/JsonConventions.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/MeetingListModel.h"
#include "ui/meetings/MeetingsView.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchStatistics.h"
#include "BenchTargets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

QList<CallSession> history(int count)
{
    QList<CallSession> sessions;
    sessions.reserve(count);
    for (int i = 0; i < count; ++i) {
        CallSession session;
        session.id = QUuid::createUuid();
        session.startedAt = 790000000.0 + i * 3600.0;
        session.status = i % 50 == 7 ? CallSession::Status::failed("No audio was recorded.")
                                     : CallSession::Status::done();
        session.title = i % 9 == 0 ? QString() : QStringLiteral("Call %1 with Acme").arg(i);
        if (i % 3 == 0)
            session.finalTalkFraction = (i % 100) / 100.0;
        sessions.append(session);
    }
    return sessions;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QMTheme::install();
    const int count = argc > 1 ? wholeNumber(argv[1], "meetings") : 2000;
    const int changes = argc > 2 ? wholeNumber(argv[2], "changes") : 200;

    AppModel model(benchServices());
    QList<CallSession> sessions = history(count);

    // An empty screen first: the fonts, styles and theme the process loads once
    // are not the list's cost.
    QElapsedTimer timer;
    timer.start();
    {
        auto* warmUp = new MeetingsView(model);
        warmUp->resize(900, 800);
        warmUp->show();
        QCoreApplication::processEvents();
        warmUp->grab();
        delete warmUp;
    }
    const double warmUpMs = double(timer.nsecsElapsed()) / 1e6;
    model.setCallSessions(sessions);
    timer.restart();
    {
        MeetingListModel rows;
        rows.setSessions(sessions, {});
    }
    const double rowsMs = double(timer.nsecsElapsed()) / 1e6;

    // Build: construct, lay out and paint the first screenful.
    timer.restart();
    auto* screen = new MeetingsView(model);
    screen->resize(900, 800);
    screen->show();
    QCoreApplication::processEvents();
    screen->grab();
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;

    // Changes: one meeting's title per turn, refreshed and repainted. The model's own save of
    // the meeting file is left out: it is the model's cost, not the screen's.
    std::vector<double> refreshMs;
    std::vector<double> paintMs;
    const int edited = count / 2;
    for (int i = 0; i < changes; ++i) {
        sessions[edited].title = QStringLiteral("Renamed %1").arg(i);
        QSignalBlocker quiet(&model);
        model.setCallSessions(sessions);
        quiet.unblock();
        timer.restart();
        Q_EMIT model.callSessionsChanged();
        QCoreApplication::processEvents();
        refreshMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        screen->findChild<QListView*>(QStringLiteral("meetings.list"))->viewport()->repaint();
        paintMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("meetings list, %d meetings\n", count);
    std::printf("  first screen of the process (loads fonts and styles): %.1f ms\n", warmUpMs);
    std::printf("  rows alone (titles, meta lines, dates): %.1f ms\n", rowsMs);
    std::printf("  build (construct, lay out, first paint): %.1f ms (target < 100 ms)\n", buildMs);
    std::printf("  one meeting changed, refresh: median %.2f ms, 95th percentile %.2f ms, worst "
                "%.2f ms (target < %.0f ms)\n",
                percentile(refreshMs, 0.5), percentile(refreshMs, 0.95), percentile(refreshMs, 1),
                targets::screenFrameMs);
    std::printf("  repaint of the visible rows: median %.2f ms\n", percentile(paintMs, 0.5));
    result("build", buildMs, Goal::below, 100, "ms");
    result("refresh_worst", percentile(refreshMs, 1.0), Goal::below, targets::screenFrameMs, "ms");
    delete screen;
    return 0;
}

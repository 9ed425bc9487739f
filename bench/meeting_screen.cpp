// Times the meeting screen with a long transcript: opening it, unfolding the transcript, and
// showing a speaker's new name, as the model publishes the renamed meeting.
// Usage: bench_meeting_screen [turns=900] [renames=20]
#include "app/AppModel.h"
#include "ui/design/QMTheme.h"
#include "ui/meetings/ReviewView.h"
#include "ui/meetings/TranscriptLines.h"
#include "ui/meetings/TranscriptSection.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchStatistics.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

// An hour's call: alternating sides, some long turns, a pause now and then.
CallSession longCall(int turns)
{
    CallSession session;
    session.id = QUuid::createUuid();
    session.startedAt = 790000000.0;
    session.status = CallSession::Status::done();
    session.title = QStringLiteral("Quarterly review with Acme");
    // The summary and its one action item stay fixed, so only the transcript grows with the turn
    // count.
    ActionItem item;
    item.text = QStringLiteral("Send the revised quote");
    item.owner = QStringLiteral("Ann");
    session.meetingSummary =
        MeetingSummary{QStringLiteral("We went through the renewal."), {item}, {}, std::nullopt};
    const QString words = QStringLiteral(
        "So the way we think about the rollout is in three phases, starting with the pilot "
        "team and then the wider sales organisation once the numbers hold up. ");
    for (int i = 0; i < turns; ++i) {
        TranscriptTurn turn;
        // The first pause falls on turn 59 and 900 turns hold 15 of them. Each takes a slot that
        // would have been "Them", since 59 % 6 is 5.
        if (i % 60 == 59) {
            turn.speaker = QStringLiteral("\u2014");
            turn.text = QStringLiteral("Recording paused");
        } else {
            // Odd turns go to the other side, one in three of them to "Them B". In 900 turns that
            // gives 450 "You", 150 "Them B" and, less the pauses, 285 "Them".
            turn.speaker = i % 2 == 0
                               ? QStringLiteral("You")
                               : (i % 6 == 1 ? QStringLiteral("Them B") : QStringLiteral("Them"));
            // Lengths vary so that lines wrap to different heights: turn 0 takes 40 characters,
            // turn 1 takes 77. At turn 4 the sum, 188, exceeds the 151 characters there are, and
            // left() returns them all. The number at the end keeps the texts distinct.
            turn.text = words.left(40 + (i * 37) % words.size()) + QString::number(i);
        }
        // Turns start four seconds apart with half a second of silence between them, so the last
        // of 900 ends at 3599.5 s.
        turn.start = i * 4.0;
        turn.end = turn.start + 3.5;
        session.mergedTranscript.append(turn);
    }
    return session;
}

} // namespace

int main(int argc, char** argv)
{
    IsolatedEnvironment environment;
    QApplication app(argc, argv);
    QMTheme::install();
    const int turns = argc > 1 ? wholeNumber(argv[1], "turns") : 900;
    const int renames = argc > 2 ? wholeNumber(argv[2], "renames") : 20;

    AppModel model(benchServices());
    CallSession session = longCall(turns);

    // A first screen loads the fonts and styles the process keeps.
    QElapsedTimer timer;
    timer.start();
    {
        // Four turns are enough to show all three speaker names. The block's end destroys this
        // screen before its meeting is replaced in the model.
        model.setCallSessions({longCall(4)});
        ReviewView warmUp(model, model.callSessions().first().id);
        warmUp.resize(900, 800);
        warmUp.show();
        warmUp.findChild<TranscriptSection*>(QStringLiteral("transcript"))->setExpanded(true);
        QCoreApplication::processEvents();
        warmUp.grab();
    }
    const double warmUpMs = msSince(timer);
    // Published before the timer restarts, so handing the long meeting to the model is not counted
    // as opening.
    model.setCallSessions({session});

    // Open: construct, lay out and paint the first screenful.
    timer.restart();
    auto* screen = new ReviewView(model, session.id);
    screen->resize(900, 800);
    screen->show();
    // Handles the events that show() queued; grab() then paints at once, so the time read next
    // includes the painting.
    QCoreApplication::processEvents();
    screen->grab();
    const double openMs = msSince(timer);

    timer.restart();
    screen->findChild<TranscriptSection*>(QStringLiteral("transcript"))->setExpanded(true);
    QCoreApplication::processEvents();
    screen->grab();
    const double expandMs = msSince(timer);

    // Renames as the user sees them: the model renames and saves the meeting, then the screen
    // refreshes and repaints. The model's share is also shown on its own.
    std::vector<double> modelMs;
    std::vector<double> refreshMs;
    std::vector<double> totalMs;
    for (int i = 0; i < renames; ++i) {
        // Each round must start from the name the last one left: "Them" to "Them 0", "Them 0" to
        // "Them 1", and so on. A name no longer in the transcript would give a round with nothing
        // to rename.
        const QString from = i == 0 ? QStringLiteral("Them") : QStringLiteral("Them %1").arg(i - 1);
        const QString to = QStringLiteral("Them %1").arg(i);
        timer.restart();
        model.renameSpeaker(session.id, from, to);
        // The timer runs on, so the total below covers both parts and the screen's share is the
        // difference.
        const double modelPart = msSince(timer);
        QCoreApplication::processEvents();
        screen->grab();
        const double total = msSince(timer);
        modelMs.push_back(modelPart);
        refreshMs.push_back(total - modelPart);
        totalMs.push_back(total);
    }
    // Counted in the local copy, which the model's renames leave as it was, so "Them" is still
    // found here.
    const int renamed = int(
        std::count_if(session.mergedTranscript.begin(), session.mergedTranscript.end(),
                      [](const TranscriptTurn& t) { return t.speaker == QStringLiteral("Them"); }));

    std::printf("meeting screen, %d transcript turns (%d of one speaker)\n", turns, renamed);
    std::printf("  first screen of the process (loads fonts and styles): %.1f ms\n", warmUpMs);
    std::printf("  open (construct, lay out, first paint, transcript folded): %.1f ms "
                "(target < 200 ms)\n",
                openMs);
    std::printf("  unfold the transcript (lines laid out and painted): %.1f ms\n", expandMs);
    std::printf("  speaker renamed, as the user sees it (model + screen): median %.2f ms, worst "
                "%.2f ms (target < 50 ms)\n",
                median(totalMs), largest(totalMs));
    std::printf(
        "    of which the model (rename, publish, save once): median %.2f ms, worst %.2f ms\n",
        median(modelMs), largest(modelMs));
    std::printf("    of which the screen (refresh and repaint): median %.2f ms, worst %.2f ms\n",
                median(refreshMs), largest(refreshMs));
    // The screen has no parent to delete it, and it must go before the model and the application,
    // which are destroyed when main returns.
    delete screen;
    result("open", openMs, Goal::below, 200, "ms");
    // The slowest round is held to the target, so one slow rename misses it even when the median
    // is well below.
    result("speaker_rename_worst", largest(totalMs), Goal::below, 50, "ms");
    return 0;
}

// The live conversation with many answered cards: adding one card and following it to the end.
// Prints the main thread's own processor time from the model's change to the card laid out and
// the scroll started, and the longest single step of the scroll that follows, over many rounds.
// Run by hand: QT_QPA_PLATFORM=offscreen bench/bench_LiveConversationBench [cards] [rounds]

#include "app/AppModel.h"
#include "app/LiveLookups.h"
#include "ui/design/QMTheme.h"
#include "ui/live/LiveConversationView.h"

#include "BenchAppModel.h"
#include "BenchArguments.h"
#include "BenchClocks.h"
#include "BenchEnvironment.h"
#include "BenchResult.h"
#include "BenchStatistics.h"
#include "BenchTargets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;
using namespace quillmere::bench;

namespace {

// Builds a card that already has its answer. The index picks the variant: multiples of three are
// typed and the rest come from them, while odd ones are instant and even ones generated. So card 3
// is typed and instant, card 4 is from them and generated. Each call creates a new id, so two
// calls with the same index still give two different cards.
LiveAutoAnswer answeredCard(int i)
{
    LiveAutoAnswer card;
    card.id = QUuid::createUuid();
    card.origin = i % 3 == 0 ? LiveAutoAnswer::Origin::typed : LiveAutoAnswer::Origin::them;
    card.question = QStringLiteral("What does the premium plan cost for a team of %1?").arg(i);
    QueryResult result;
    result.path = i % 2 ? QueryPath::tier1Instant : QueryPath::tier2Generated;
    result.answer = QStringLiteral("The premium plan costs 40 euros per seat and month, billed "
                                   "yearly; teams above fifty get a volume price.");
    result.source = QStringLiteral("Pricing %1.pdf").arg(i);
    card.result = result;
    return card;
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application object, so it is constructed first and destroyed last.
    IsolatedEnvironment environment;
    QApplication app(argc, argv);
    const int cardCount = argc > 1 ? wholeNumber(argv[1], "cards") : 300;
    const int rounds = argc > 2 ? wholeNumber(argv[2], "rounds") : 40;
    QMTheme::install();

    {
        // The inner block destroys the view, then the model, while the application object still
        // exists.
        AppModel model(benchServices());
        QList<LiveAutoAnswer> cards;
        for (int i = 0; i < cardCount; ++i)
            cards << answeredCard(i);
        // The cards are set before the view exists, so the build time below covers showing the
        // whole list at once and not the cost of this call.
        model.liveLookups().setLiveAutoAnswers(cards);

        QElapsedTimer clock;
        clock.start();
        const double buildStart = threadMilliseconds();
        LiveConversationView view(model);
        QMTheme::instance().attachWindow(&view);
        view.resize(248, 420);
        view.show();
        // Handles the events that showing the view has posted, so that work falls inside the
        // measured build time.
        app.processEvents();
        std::printf("%d cards shown in %.1f ms of main-thread work\n", cardCount,
                    threadMilliseconds() - buildStart);
        auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("conversation.scroll"));
        QScrollBar* bar = scroll->verticalScrollBar();
        // The rounds start at the end of the list, where the check after each round expects the
        // view to be.
        bar->setValue(bar->maximum());
        app.processEvents();

        // One round: a detected question arrives, is laid out and followed; then its answer.
        std::vector<double> adding;
        std::vector<double> steps;
        std::vector<double> answering;
        // Adds exactly one entry to the list it is given and one entry to the shared steps for
        // each pass of the scroll loop. The callers rely on that single entry when they add their
        // own time to the last one.
        const auto untilFollowed = [&](std::vector<double>& first) {
            // The refresh and the scroll's start, then every frame of the scroll on its own.
            double start = threadMilliseconds();
            app.processEvents();
            first.push_back(threadMilliseconds() - start);
            while (view.isScrolling()) {
                start = threadMilliseconds();
                // Waiting for an event uses no processor time, so a step counts only its work.
                // Without the wait the loop would spin and fill the steps with near-zero entries,
                // pulling the median and p90 down.
                app.processEvents(QEventLoop::WaitForMoreEvents);
                steps.push_back(threadMilliseconds() - start);
            }
        };
        for (int round = 0; round < rounds; ++round) {
            LiveAutoAnswer card = answeredCard(cardCount + round);
            std::optional<QueryResult> result = card.result;
            // The answer is set aside so that the card first arrives as an open question.
            card.result.reset();
            QList<LiveAutoAnswer> next = model.liveLookups().liveAutoAnswers();
            next << card;
            const double start = threadMilliseconds();
            model.liveLookups().setLiveAutoAnswers(next);
            const double setting = threadMilliseconds() - start;
            untilFollowed(adding);
            // The setter ran before the event pass, so its time is added afterwards: 2 ms in the
            // setter and 5 ms in the pass make 7 ms for the round.
            adding.back() += setting;
            // The same card keeps its id and gains only its result, so this second change updates
            // a card instead of adding one.
            next.last().result = result;
            const double answerStart = threadMilliseconds();
            model.liveLookups().setLiveAutoAnswers(next);
            const double answerSetting = threadMilliseconds() - answerStart;
            untilFollowed(answering);
            answering.back() += answerSetting;
            // The bar's maximum is the content height less the viewport, so the view may end up to
            // one viewport height short of it. With a viewport of 400 and a maximum of 10000, 9600
            // passes and 9599 ends the run before any result is reported.
            if (bar->value() + scroll->viewport()->height() < bar->maximum()) {
                std::fprintf(stderr, "round %d: the view did not follow the new card\n", round);
                return 1;
            }
        }
        // The plus sign is there because each round leaves its card in the list: 300 cards and 40
        // rounds end at 340.
        std::printf("add a card and start following it (%d rounds, %d+ cards):\n"
                    "  max %7.3f ms  p90 %7.3f ms  median %7.3f ms\n",
                    rounds, cardCount, largest(adding), percentileByCount(adding, 0.9),
                    percentileByCount(adding, 0.5));
        std::printf("its answer arrives and the grown card is followed:\n"
                    "  max %7.3f ms  p90 %7.3f ms  median %7.3f ms\n",
                    largest(answering), percentileByCount(answering, 0.9),
                    percentileByCount(answering, 0.5));
        std::printf("one step of the scroll animation (%zu steps):\n"
                    "  max %7.3f ms  p90 %7.3f ms  median %7.3f ms\n",
                    steps.size(), largest(steps), percentileByCount(steps, 0.9),
                    percentileByCount(steps, 0.5));
        std::printf("wall clock for all rounds: %.0f ms\n", double(clock.elapsed()));
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {
            // Both lists hold one entry per round, so one index serves both.
            for (size_t i = 0; i < adding.size(); ++i)
                std::printf("round %zu: add %.2f ms, answer %.2f ms\n", i, adding[i], answering[i]);
            for (size_t i = 0; i < steps.size(); ++i)
                if (steps[i] > 10)
                    std::printf("step %zu: %.2f ms\n", i, steps[i]);
        }
        // The goals are held against the worst value, so a single slow round or step is enough to
        // miss one.
        result("add_card_worst", largest(adding), Goal::below, targets::mainThreadStallMs, "ms");
        result("answer_arrives_worst", largest(answering), Goal::below, targets::mainThreadStallMs,
               "ms");
        result("scroll_step_worst", largest(steps), Goal::below, targets::screenFrameMs, "ms");
    }
    return 0;
}

// Time to find the questions in one 200-word live utterance. The live transcriber hands over an
// utterance after chunks of about 3.5 seconds of audio, so splitting must stay far below that.
#include "knowledge/live/LiveQuestions.h"

#include "BenchResult.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;

namespace {

// Repeats the sentences in order until at least 200 words are gathered, then cuts to exactly 200.
// One pass gives 79 words, so the loop stops at 202, in the fourth sentence of the third pass, and
// the cut drops that sentence's last two words.
QString utteranceOf200Words()
{
    // Statements are mixed with questions, and two of the questions carry no question mark, so the
    // input is not only the easy case.
    const QStringList sentences = {
        QStringLiteral("We have about fifty people on the sales team today."),
        QStringLiteral("Right now we use a spreadsheet and a shared inbox for everything."),
        QStringLiteral("What does it cost and how long does the setup usually take?"),
        QStringLiteral("Okay, so how does it work with our existing CRM"),
        QStringLiteral("Our security team will ask about single sign-on and audit logs."),
        QStringLiteral("Och hur lång tid tar installationen?"),
        QStringLiteral("Und wie lange dauert die Einrichtung"),
        QStringLiteral("I think the price matters less than the time it saves us."),
    };
    QStringList words;
    for (qsizetype i = 0; words.size() < 200; ++i)
        words += sentences.at(i % sentences.size()).split(u' ');
    return words.mid(0, 200).join(u' ');
}

} // namespace

int main()
{
    const QString utterance = utteranceOf200Words();

    QElapsedTimer timer;
    timer.start();
    // Timed apart from the loop, so that one-time loading does not distort the runs; its result is
    // also the reference for the exit code.
    const auto first = LiveQuestions::split(utterance);
    const double coldMs = timer.nsecsElapsed() / 1e6;

    constexpr int runs = 2000;
    std::vector<double> times;
    times.reserve(runs);
    qsizetype found = 0;
    for (int i = 0; i < runs; ++i) {
        timer.restart();
        // Adding up the sizes puts each result to use and feeds the check at the end.
        found += LiveQuestions::split(utterance).size();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Sorting turns positions into percentiles: of 2000 times, index 1000 is the median, 1980 the
    // p99 and the last the maximum.
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;

    std::printf("split of a %lld-word utterance (%lld characters), %lld questions found\n",
                static_cast<long long>(utterance.split(u' ', Qt::SkipEmptyParts).size()),
                static_cast<long long>(utterance.size()), static_cast<long long>(first.size()));
    std::printf("first call (word sets and sentence rules loaded): %.3f ms\n", coldMs);
    std::printf("%d runs: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n", runs,
                total / runs, times[runs / 2], times[runs * 99 / 100], times.back());
    std::printf("budget: one 3.5 s live chunk = 3500 ms; worst run uses %.4f%% of it\n",
                times.back() / 3500.0 * 100.0);
    // Far below the chunk: a hundredth of it at worst.
    bench::result("split_worst", times.back(), bench::Goal::below, 35, "ms");
    // Fails when the runs' total differs from the first call's count times 2000.
    return found == qsizetype(first.size()) * runs ? 0 : 1;
}

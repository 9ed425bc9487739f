// Times the post-call transcript steps on synthetic calls: the merge with its echo, repetition
// and loop filters for 15, 30 and 60 minutes (10,000 words per side per hour), the loop test of
// one 2,000-word turn, and the word correction of 20,000 words against 2,000 speech intervals.

#include "transcription/TranscriptMerger.h"
#include "transcription/TranscriptMergerInternal.h"
#include "transcription/WhisperTranscriber.h"

#include "BenchResult.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <random>

using namespace quillmere;
using WhisperTranscriber::Word;

namespace {

const QStringList vocabulary = [] {
    QStringList words = {"the",     "pricing",   "plan",     "seat",   "we",       "customer",
                         "renewal", "contract",  "support",  "team",   "quarter",  "budget",
                         "and",     "migration", "data",     "report", "security", "review",
                         "is",      "discount",  "timeline", "next",   "step",     "call"};
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("term%1").arg(i);
    return words;
}();

// One side of a call: turns of 5 to 40 words, 0.3 s per word, pauses between turns; a share of
// the other side's turns is echoed into the microphone 0.2 s late.
struct Call
{
    QList<Word> you, them;
};

Call makeCall(int minutes, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1), turnLength(5, 40),
        percent(0, 99);
    Call call;
    const int wordsPerSide = 10000 * minutes / 60;
    double at = 0;
    bool youSpeak = true;
    while (call.you.size() < wordsPerSide || call.them.size() < wordsPerSide) {
        const int length = turnLength(random);
        const bool echo = !youSpeak && percent(random) < 30;
        for (int i = 0; i < length; ++i) {
            const Word word{u' ' + vocabulary[pick(random)], at, at + 0.25};
            (youSpeak ? call.you : call.them).append(word);
            if (echo)
                call.you.append({word.text, word.start + 0.2, word.end + 0.2});
            at += 0.3;
        }
        at += 0.8 + percent(random) / 50.0;
        youSpeak = !youSpeak;
    }
    return call;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("merge with filters (you and them words, turns, milliseconds):\n");
    double hourMs = 0;
    for (int minutes : {15, 30, 60}) {
        const Call call = makeCall(minutes, 42);
        QElapsedTimer timer;
        timer.start();
        const auto turns =
            TranscriptMerger::merge(call.you, 0, call.them, 0, {}, {600.0}, {1200.0});
        std::printf("  %2d min: %6lld + %6lld words -> %5lld turns in %7.1f ms\n", minutes,
                    qlonglong(call.you.size()), qlonglong(call.them.size()),
                    qlonglong(turns.size()), timer.nsecsElapsed() / 1e6);
        hourMs = timer.nsecsElapsed() / 1e6;
    }

    QString longTurn;
    std::mt19937 random(3); // NOLINT(bugprone-random-generator-seed): the same data every run
    std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1);
    for (int i = 0; i < 2000; ++i)
        longTurn += vocabulary[pick(random)] + u' ';
    QElapsedTimer timer;
    timer.start();
    const bool loop = TranscriptMerger::isLikelyRepetitionLoop(longTurn);
    std::printf("loop test of a 2,000-word turn: %s in %.2f ms\n", loop ? "loop" : "no loop",
                timer.nsecsElapsed() / 1e6);

    QList<Word> words;
    QList<SpeechActivityDetector::Interval> speech;
    for (int i = 0; i < 20000; ++i)
        words.append({QStringLiteral(" w"), i * 0.36, i * 0.36 + 0.25});
    for (int i = 0; i < 2000; ++i)
        speech.append({i * 3.6, i * 3.6 + 2.5});
    timer.restart();
    const auto kept = WhisperTranscriber::correctAgainstSpeechActivity(words, speech);
    std::printf("correction of 20,000 words against 2,000 intervals: %lld kept in %.2f ms\n",
                qlonglong(kept.size()), timer.nsecsElapsed() / 1e6);
    // Part of a call's local post-call work, which stays well under a second in all.
    bench::result("merge_one_hour", hourMs, bench::Goal::below, 1000, "ms");
    return 0;
}

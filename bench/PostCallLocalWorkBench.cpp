// Times the post-call pipeline's own work for a one-hour call of 10,000 words per side, the waits
// for the speech detector, whisper-cli and the answer server left out: each side's words
// corrected against its speech, the merge with its filters, the summary and deal-notes prompts,
// and the parsing of large summary and deal-notes replies.

#include "postcall/DealNotesExtractor.h"
#include "postcall/MeetingSummarizer.h"
#include "records/CallLanguages.h"
#include "transcription/TranscriptMerger.h"
#include "transcription/WhisperTranscriber.h"

#include "BenchClocks.h"
#include "BenchResult.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <random>

using namespace quillmere;
using namespace quillmere::bench;
using WhisperTranscriber::Word;
using Intervals = QList<SpeechActivityDetector::Interval>;

namespace {

struct Side
{
    QList<Word> words;
    Intervals speech;
};

// Turns of 5 to 40 words, 0.3 s per word, the two sides taking turns with pauses between.
std::pair<Side, Side> makeCall(unsigned seed)
{
    static const QStringList vocabulary = [] {
        QStringList words = {"the",  "pricing", "plan",     "seat",    "renewal",
                             "team", "budget",  "security", "quarter", "next",
                             "step", "call",    "contract", "data",    "report"};
        for (int i = 0; i < 400; ++i)
            words << QStringLiteral("term%1").arg(i);
        return words;
    }();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, int(vocabulary.size()) - 1), turnLength(5, 40),
        pause(0, 99);
    Side you, them;
    double at = 0;
    bool youSpeak = true;
    while (you.words.size() < 10000 || them.words.size() < 10000) {
        Side& side = youSpeak ? you : them;
        const int length = turnLength(random);
        const double start = at;
        for (int i = 0; i < length; ++i) {
            side.words.append({u' ' + vocabulary[pick(random)], at, at + 0.25});
            at += 0.3;
        }
        side.speech.append({start, at});
        at += 0.8 + pause(random) / 50.0;
        youSpeak = !youSpeak;
    }
    return {you, them};
}

QString summaryReply()
{
    QJsonArray items, facts;
    for (int i = 0; i < 200; ++i)
        items.append(QJsonObject{{"text", QStringLiteral("Follow up on item %1").arg(i)},
                                 {"owner", i % 2 ? "Them (Speaker B)" : "Ann"},
                                 {"due", i % 3 ? "" : "Friday"}});
    for (int i = 0; i < 200; ++i)
        facts.append(QStringLiteral("They run tool %1").arg(i));
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"summary", QString(3000, u'x')},
                                                       {"action_items", items},
                                                       {"durable_facts", facts}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto [you, them] = makeCall(7);
    std::printf("one-hour call: %lld + %lld words\n", qlonglong(you.words.size()),
                qlonglong(them.words.size()));

    QElapsedTimer total, step;
    total.start();
    step.start();
    const auto youKept = WhisperTranscriber::correctAgainstSpeechActivity(you.words, you.speech);
    const auto themKept = WhisperTranscriber::correctAgainstSpeechActivity(them.words, them.speech);
    std::printf("  correction of both sides: %8.1f ms\n", msSince(step));

    step.restart();
    const auto turns =
        TranscriptMerger::merge(youKept, 0, themKept, 0.5, {}, {900.0, 1800.0}, {2700.0});
    std::printf("  merge with filters:       %8.1f ms (%lld turns)\n", msSince(step),
                qlonglong(turns.size()));

    step.restart();
    const QString text = MeetingSummarizer::format(turns);
    const QString summaryPrompt = MeetingSummarizer::buildPrompt(text, QStringLiteral("de"));
    const QString dealPrompt = DealNotesExtractor::prompt(text, QStringLiteral("de"));
    std::printf("  both prompts:             %8.1f ms (%lld characters each)\n", msSince(step),
                qlonglong(summaryPrompt.size()));

    const QString reply = summaryReply();
    step.restart();
    const MeetingSummary summary = MeetingSummarizer::parse(reply);
    const DealNotes notes = DealNotesExtractor::parse(
        QStringLiteral(R"j({"need": "n/a", "decision_makers": ["Ann (CEO)", "Tom", "Bo"],)j"
                       R"j( "competitors": [], "objections": ["Price"], "next_step": "Demo"})j"));
    std::printf("  parsing both replies:     %8.1f ms (%lld items, %lld facts, %lld deciders)\n",
                msSince(step), qlonglong(summary.actionItems.size()),
                qlonglong(summary.extractedFacts.size()), qlonglong(notes.decisionMakers.size()));

    const double allMs = msSince(total);
    std::printf("local work in all:          %8.1f ms (target: well under 1,000 ms)\n", allMs);
    bench::result("local_work", allMs, bench::Goal::below, 1000, "ms");
    return dealPrompt.isEmpty() ? 1 : 0;
}

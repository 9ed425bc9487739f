// Retrieval figures over 20,000, 50,000 and 100,000 passages of 768 floats: one scan against a
// plain sum over the same floats in the same run (the memory-bandwidth limit), four vectors in one
// pass against four separate scans with one running total per dot product (the scan as it was),
// the local work of one whole question (all but the waits for the model servers) against its
// target of 100 ms, and a name-index rebuild. Some passages lie close to the question vectors, so
// the pool, the merge and the selection work on full lists as in a real knowledge base. Each figure
// is the median of its runs. Run by hand:
//   build/bench/bench_KnowledgeRetrieval [passages...] [--dimension N]

#include "knowledge/answers/AnswerText.h"
#include "knowledge/retrieval/NameIndex.h"
#include "knowledge/retrieval/PassageMatrix.h"
#include "knowledge/retrieval/PassageSelection.h"
#include "knowledge/retrieval/Retrieval.h"
#include "knowledge/retrieval/Similarity.h"
#include "knowledge/retrieval/SubQuestions.h"

#include "BenchArguments.h"
#include "BenchResult.h"
#include "BenchStatistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

using namespace quillmere;

namespace {

const char* const words[] = {"pricing",  "plan",     "seats", "support",  "Kvantify", "invoice",
                             "annual",   "monthly",  "users", "export",   "security", "hosting",
                             "Europe",   "contract", "trial", "discount", "the",      "and",
                             "includes", "costs",    "per",   "month",    "team",     "admin"};

QString passageText(std::mt19937& random, int index)
{
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QString text = QStringLiteral("[Handbook %1 › Section %2] ").arg(index / 300).arg(index % 17);
    while (text.size() < 320) {
        text += QString::fromUtf8(words[pick(random)]);
        text += (pick(random) % 9 == 0) ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text;
}

Embedding randomUnitVector(std::mt19937& random, int dimension)
{
    std::normal_distribution<float> normal;
    Embedding vector(static_cast<size_t>(dimension), 0.0f);
    for (float& x : vector)
        x = normal(random);
    const float norm = Similarity::norm(vector);
    for (float& x : vector)
        x /= norm;
    return vector;
}

// A passage near `toward`: its cosine with it is about `closeness`.
Embedding nearVector(std::mt19937& random, const Embedding& toward, float closeness, int dimension)
{
    const Embedding noise = randomUnitVector(random, dimension);
    const float rest = std::sqrt(std::max(0.0f, 1 - closeness * closeness));
    Embedding vector(static_cast<size_t>(dimension));
    for (size_t i = 0; i < vector.size(); ++i)
        vector[i] = closeness * toward[i] + rest * noise[i];
    return vector;
}

float plainSum(const PassageMatrix& passages)
{
    float total = 0;
    for (qsizetype row = 0; row < passages.rows(); ++row) {
        const std::span<const float> values = passages.row(row);
        const float* data = values.data();
        const qsizetype n = qsizetype(values.size());
        float sum = 0;
#pragma omp simd reduction(+ : sum)
        for (qsizetype i = 0; i < n; ++i)
            sum += data[i];
        total += sum;
    }
    return total;
}

// The scan as it was: one pass per vector, each dot product summed into one running total, and
// every score kept. Split among the pool's threads the same way.
float oneTotalDot(const float* a, const float* b, qsizetype n)
{
    float sum = 0.0f;
#pragma omp simd reduction(+ : sum)
    for (qsizetype i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

std::vector<double> previousScan(const Embedding& vector, const PassageMatrix& passages)
{
    std::vector<double> scores(size_t(passages.rows()));
    const float vectorNorm = Similarity::norm(vector);
    QList<std::pair<qsizetype, qsizetype>> blocks;
    for (qsizetype start = 0; start < passages.rows(); start += 4096)
        blocks.append({start, std::min(passages.rows(), start + 4096)});
    QtConcurrent::blockingMap(blocks, [&](std::pair<qsizetype, qsizetype> range) {
        for (qsizetype i = range.first; i < range.second; ++i) {
            const auto row = passages.row(i);
            const float product = oneTotalDot(vector.data(), row.data(), qsizetype(row.size()));
            scores[size_t(i)] = double(product / (vectorNorm * passages.norm(i) + 1e-9f));
        }
    });
    return scores;
}

template <typename Work> double medianMilliseconds(int rounds, Work work)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return bench::median(times);
}

// Everything one question does locally, in the order the query does it: the own-language pool
// (a pass with the question's own vector), the floor and the pool over the question and three
// renderings (a pass with the renderings' vectors), the merge of two rankings, the selection,
// two parts of a multi-part question (one pass with both), the floors and the prompt.
// Returns the size of the pool, so the caller can check that it was not empty.
qsizetype oneQuery(const QList<GroundingChunk>& chunks, const PassageMatrix& passages,
                   const QList<Embedding>& vectors, const NameIndex& names)
{
    const QString corrected = names.correcting(QStringLiteral(
        "What does the Quantify plan cost per seat and how many seats are included?"));

    const auto own = Retrieval::ranked(vectors.mid(0, 1), passages);
    const auto ownPool = Retrieval::pooled(own, chunks);

    const auto rankings = own + Retrieval::ranked(vectors.mid(1), passages);
    const auto best = Retrieval::best(rankings);
    const auto pool = Retrieval::pooled(rankings, chunks);

    // Rerank scores stand in as the cosine scores in reverse order.
    auto ranking = pool.mid(0, 40);
    std::reverse(ranking.begin(), ranking.end());
    const auto ranked = Retrieval::merged(ranking, ownPool.mid(0, 40));

    const auto selection =
        diverseThenFill(ranked, 3, 8, [](const Candidate& c) { return c.chunk.documentID; });
    QList<Embedding> partVectors;
    for (qsizetype part = 0; part < subQuestions(corrected).size(); ++part)
        partVectors.append(vectors[1 + part % (vectors.size() - 1)]);
    QList<Candidate> parts;
    for (const Retrieval::Ranking& ranking : Retrieval::ranked(partVectors, passages))
        parts += Retrieval::partHead(ranking, chunks).mid(0, 3);
    const auto finalPassages = Retrieval::floored(selection + parts, 0.2, 0.5);
    const auto material = AnswerText::material(finalPassages);
    const QString prompt = AnswerText::prompt({corrected, std::nullopt, material.text, true, {}});
    const auto split = AnswerText::splitSources(QStringLiteral("It costs $20.\nSOURCES: 1"),
                                                material.documentNames);
    if (!best || prompt.isEmpty() || split.answer.isEmpty())
        std::fprintf(stderr, "unexpected empty result\n");
    return pool.size();
}

void measure(int passages, int dimension)
{
    std::mt19937 random(42); // NOLINT(bugprone-random-generator-seed): the same data every run
    QList<Embedding> questionVectors;
    for (int i = 0; i < 4; ++i)
        questionVectors.append(randomUnitVector(random, dimension));

    // One passage in fifty is about something asked, at a cosine of 0.3 to 0.9 with one of the
    // question vectors; the rest are unrelated (near 0).
    std::uniform_real_distribution<float> closeness(0.3f, 0.9f);
    QList<GroundingChunk> chunks;
    chunks.reserve(passages);
    QList<QUuid> documents;
    for (int i = 0; i < 200; ++i)
        documents.append(QUuid::createUuid());
    for (int i = 0; i < passages; ++i) {
        Embedding vector = i % 50 == 0 ? nearVector(random, questionVectors[(i / 50) % 4],
                                                    closeness(random), dimension)
                                       : randomUnitVector(random, dimension);
        chunks.append({documents[i % documents.size()], QStringLiteral("Document %1").arg(i % 200),
                       passageText(random, i), std::move(vector)});
    }
    const PassageMatrix matrix(chunks);

    volatile float sink = 0;
    const double sumMs = medianMilliseconds(21, [&] { sink = sink + plainSum(matrix); });
    const double scanMs = medianMilliseconds(21, [&] {
        const auto rankings = Retrieval::ranked(questionVectors.mid(0, 1), matrix);
        sink = sink + float(rankings.first().size());
    });
    const double fourMs = medianMilliseconds(21, [&] {
        const auto rankings = Retrieval::ranked(questionVectors, matrix);
        sink = sink + float(rankings.size());
    });
    const double previousFourMs = medianMilliseconds(11, [&] {
        for (const Embedding& vector : questionVectors) {
            const auto scores = previousScan(vector, matrix);
            sink = sink + float(Similarity::bestPositions(scores, 96, 0.0).size());
        }
    });

    QStringList texts;
    for (const GroundingChunk& chunk : chunks)
        texts.append(chunk.text);
    NameIndex names;
    const double rebuildMs = medianMilliseconds(3, [&] { names.rebuild(texts); });

    qsizetype poolSize = 0;
    const double queryMs = medianMilliseconds(
        11, [&] { poolSize = oneQuery(chunks, matrix, questionVectors, names); });
    const Retrieval::Ranking all =
        Retrieval::ranked(questionVectors.mid(0, 1), matrix, passages).first();
    const auto floorPassing =
        std::count_if(all.begin(), all.end(), [](const auto& s) { return s.first >= 0.35; });

    constexpr double queryTargetMs = 100;
    std::printf("passages %d x %d floats (%lld pass the 0.35 floor for the first vector; pool "
                "of %lld)\n",
                passages, dimension, static_cast<long long>(floorPassing),
                static_cast<long long>(poolSize));
    std::printf("  baseline, a plain sum over the passage floats: %8.2f ms\n", sumMs);
    std::printf("  one vector's scan:          %8.2f ms  (%.2f x the baseline; target <= 2)\n",
                scanMs, scanMs / sumMs);
    std::printf("  four vectors in one pass:   %8.2f ms  (%.2f x the baseline)\n", fourMs,
                fourMs / sumMs);
    std::printf("  four vectors, the scan as it was (a pass each, one total per dot): %8.2f ms  "
                "(one pass takes %.2f x that)\n",
                previousFourMs, fourMs / previousFourMs);
    std::printf("  local work of one question: %8.2f ms  (%.2f x the baseline; %.2f x the target "
                "of %.0f ms)\n",
                queryMs, queryMs / sumMs, queryMs / queryTargetMs, queryTargetMs);
    std::printf("  name-index rebuild:         %8.2f ms\n", rebuildMs);
    const std::string size = std::to_string(passages);
    bench::result("scan_vs_sum_" + size, scanMs / sumMs, bench::Goal::atMost, 2, "ratio");
    bench::result("question_local_work_" + size, queryMs, bench::Goal::below, queryTargetMs, "ms");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int dimension = 768;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dimension") == 0 && i + 1 < argc)
            dimension = bench::wholeNumber(argv[++i], "dimension");
        else
            sizes.append(bench::wholeNumber(argv[i], "passages"));
    }
    if (sizes.isEmpty())
        sizes = {20000, 50000, 100000};
    for (int passages : sizes)
        measure(passages, dimension);
    return 0;
}

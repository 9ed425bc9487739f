// Retrieval figures over 20,000 passages of 768 floats: one top-matches scan against a plain sum
// over the same floats (the memory-bandwidth limit), the local work of one whole question (all
// but the waits for the model servers), and a name-index rebuild. Run by hand:
//   build/bench/bench_KnowledgeRetrieval [passages] [dimension]

#include "knowledge/answers/AnswerText.h"
#include "knowledge/retrieval/NameIndex.h"
#include "knowledge/retrieval/PassageSelection.h"
#include "knowledge/retrieval/Retrieval.h"
#include "knowledge/retrieval/Similarity.h"
#include "knowledge/retrieval/SubQuestions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <cstdio>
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

float plainSum(const QList<GroundingChunk>& chunks)
{
    float total = 0;
    for (const GroundingChunk& chunk : chunks) {
        const float* data = chunk.vec.data();
        const qsizetype n = qsizetype(chunk.vec.size());
        float sum = 0;
#pragma omp simd reduction(+ : sum)
        for (qsizetype i = 0; i < n; ++i)
            sum += data[i];
        total += sum;
    }
    return total;
}

template <typename Work> double bestMilliseconds(int rounds, Work work)
{
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Everything one question does locally, in the order the query does it: the own-language pool,
// the floor and the pool over the question and three renderings, the merge of two rankings,
// the selection, two parts of a multi-part question, the floors and the prompt.
void oneQuery(const QList<GroundingChunk>& chunks, std::span<const float> norms,
              const QList<Embedding>& vectors, const NameIndex& names)
{
    const QString corrected = names.correcting(QStringLiteral(
        "What does the Quantify plan cost per seat and how many seats are included?"));

    const auto own = Retrieval::scores(vectors.mid(0, 1), chunks, norms);
    const auto ownPool = Retrieval::pooled(own, chunks);

    const auto scores = Retrieval::scores(vectors, chunks, norms);
    const auto best = Retrieval::best(scores);
    const auto pool = Retrieval::pooled(scores, chunks);

    // Rerank scores stand in as the cosine scores in reverse order.
    auto ranking = pool.mid(0, 40);
    std::reverse(ranking.begin(), ranking.end());
    const auto ranked = Retrieval::merged(ranking, ownPool.mid(0, 40));

    const auto selection =
        diverseThenFill(ranked, 3, 8, [](const Candidate& c) { return c.chunk.documentID; });
    QList<Candidate> parts;
    for (const QString& part : subQuestions(corrected)) {
        Q_UNUSED(part);
        parts +=
            Retrieval::partHead(Retrieval::scores(vectors[1], chunks, norms), chunks).mid(0, 3);
    }
    const auto finalPassages = Retrieval::floored(selection + parts, 0.2, 0.5);
    const auto material = AnswerText::material(finalPassages);
    const QString prompt = AnswerText::prompt({corrected, std::nullopt, material.text, true, {}});
    const auto split = AnswerText::splitSources(QStringLiteral("It costs $20.\nSOURCES: 1"),
                                                material.documentNames);
    if (!best || prompt.isEmpty() || split.answer.isEmpty())
        std::fprintf(stderr, "unexpected empty result\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int passages = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int dimension = argc > 2 ? std::atoi(argv[2]) : 768;

    std::mt19937 random(42);
    QList<GroundingChunk> chunks;
    chunks.reserve(passages);
    QList<QUuid> documents;
    for (int i = 0; i < 200; ++i)
        documents.append(QUuid::createUuid());
    for (int i = 0; i < passages; ++i) {
        chunks.append({documents[i % documents.size()], QStringLiteral("Document %1").arg(i % 200),
                       passageText(random, i), randomUnitVector(random, dimension)});
    }
    QList<Embedding> questionVectors;
    for (int i = 0; i < 4; ++i)
        questionVectors.append(randomUnitVector(random, dimension));

    const std::vector<float> norms = Retrieval::norms(chunks);
    volatile float sink = 0;
    const double sumMs = bestMilliseconds(20, [&] { sink = sink + plainSum(chunks); });
    const double scanMs = bestMilliseconds(20, [&] {
        const auto scores = Retrieval::scores(questionVectors.first(), chunks, norms);
        sink = sink + float(Similarity::bestPositions(scores, 96, 0.0).size());
    });

    QStringList texts;
    for (const GroundingChunk& chunk : chunks)
        texts.append(chunk.text);
    NameIndex names;
    const double rebuildMs = bestMilliseconds(3, [&] { names.rebuild(texts); });
    const double namesMs = bestMilliseconds(
        3, [&] { sink = sink + float(NameIndex::documentNames(texts, 1000000).size()); });

    const double queryMs =
        bestMilliseconds(10, [&] { oneQuery(chunks, norms, questionVectors, names); });

    std::printf("passages %d x %d floats\n", passages, dimension);
    std::printf("plain sum over all vectors:       %8.2f ms\n", sumMs);
    std::printf("one top-matches scan:             %8.2f ms  (%.2f x the plain sum; target <= 2)\n",
                scanMs, scanMs / sumMs);
    std::printf("local work of one whole question: %8.2f ms  (target < 100)\n", queryMs);
    std::printf("name-index rebuild:               %8.2f ms  (of which the names: %.2f ms)\n",
                rebuildMs, namesMs);
    return 0;
}

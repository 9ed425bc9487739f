#include "knowledge/retrieval/Similarity.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillmere::Similarity {

namespace {
constexpr int dotLanes = 8; // element i goes to partial sum i % 8
} // namespace

template <int V>
void dots(const float* row, const float* const* vectors, qsizetype n, float* out) noexcept
{
    float lanes[V][dotLanes] = {};
    qsizetype i = 0;
    for (; i + dotLanes <= n; i += dotLanes) {
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v) {
#pragma omp simd
            for (int j = 0; j < dotLanes; ++j)
                lanes[v][j] += vectors[v][i + j] * row[i + j];
        }
    }
    for (int j = 0; i + j < n; ++j) {
        for (int v = 0; v < V; ++v)
            lanes[v][j] += vectors[v][i + j] * row[i + j];
    }
    for (int v = 0; v < V; ++v) {
        const float* s = lanes[v];
        out[v] = ((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7]));
    }
}

template void dots<1>(const float*, const float* const*, qsizetype, float*) noexcept;
template void dots<2>(const float*, const float* const*, qsizetype, float*) noexcept;
template void dots<3>(const float*, const float* const*, qsizetype, float*) noexcept;
template void dots<4>(const float*, const float* const*, qsizetype, float*) noexcept;

float dot(const float* a, const float* b, qsizetype n) noexcept
{
    float sum = 0.0f;
    dots<1>(b, &a, n, &sum);
    return sum;
}

float sumOfSquares(const float* a, qsizetype n) noexcept
{
    float sum = 0.0f;
#pragma omp simd reduction(+ : sum)
    for (qsizetype i = 0; i < n; ++i)
        sum += a[i] * a[i];
    return sum;
}

float norm(std::span<const float> vector) noexcept
{
    return std::sqrt(sumOfSquares(vector.data(), qsizetype(vector.size())));
}

double cosine(std::span<const float> a, std::span<const float> b) noexcept
{
    return cosine(a, norm(a), b, norm(b));
}

double cosine(std::span<const float> a, float normA, std::span<const float> b, float normB) noexcept
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    const float product = dot(a.data(), b.data(), qsizetype(a.size()));
    return double(product / (normA * normB + 1e-9f));
}

QList<qsizetype> bestPositions(std::span<const double> scores, qsizetype k, double minScore)
{
    std::vector<qsizetype> kept;
    for (qsizetype i = 0; std::cmp_less(i, scores.size()); ++i) {
        if (scores[i] >= minScore)
            kept.push_back(i);
    }
    const auto better = [&](qsizetype x, qsizetype y) {
        return scores[x] > scores[y] || (scores[x] == scores[y] && x < y);
    };
    const auto count = std::clamp<qsizetype>(k, 0, qsizetype(kept.size()));
    std::partial_sort(kept.begin(), kept.begin() + count, kept.end(), better);
    return QList<qsizetype>(kept.begin(), kept.begin() + count);
}

QString withoutLabel(const QString& text)
{
    if (text.startsWith(u'[')) {
        const auto close = text.indexOf(u']');
        if (close >= 0)
            return text.mid(close + 1);
    }
    return text;
}

QString passageBody(const QString& text)
{
    const QString lower = withoutLabel(text).toLower();
    QString body;
    body.reserve(lower.size());
    bool pendingBlank = false;
    for (QChar c : lower) {
        if (c.isSpace()) {
            pendingBlank = !body.isEmpty();
            continue;
        }
        if (pendingBlank)
            body.append(u' ');
        pendingBlank = false;
        body.append(c);
    }
    return body;
}

} // namespace quillmere::Similarity

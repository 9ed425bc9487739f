#include "knowledge/retrieval/PassageMatrix.h"

#include "knowledge/retrieval/Similarity.h"

namespace quillmere {

PassageMatrix::PassageMatrix(const QList<GroundingChunk>& chunks)
{
    size_t total = 0;
    for (const GroundingChunk& chunk : chunks)
        total += chunk.vec.size();
    values_.reserve(total);
    starts_.reserve(size_t(chunks.size()) + 1);
    norms_.reserve(size_t(chunks.size()));
    for (const GroundingChunk& chunk : chunks)
        append(chunk.vec);
}

void PassageMatrix::append(std::span<const float> vector)
{
    values_.insert(values_.end(), vector.begin(), vector.end());
    starts_.push_back(values_.size());
    norms_.push_back(Similarity::norm(vector));
}

void PassageMatrix::clear()
{
    values_.clear();
    starts_.assign(1, 0);
    norms_.clear();
}

} // namespace quillmere

#include "knowledge/retrieval/PassageMatrix.h"

#include "knowledge/retrieval/Similarity.h"

#include <algorithm>

namespace quillmere {

PassageMatrix::PassageMatrix(const QList<GroundingChunk>& chunks)
{
    rows_.reserve(size_t(chunks.size()));
    norms_.reserve(size_t(chunks.size()));
    for (const GroundingChunk& chunk : chunks)
        append(chunk.vec);
}

void PassageMatrix::append(std::span<const float> vector)
{
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < vector.size()) {
        // Reserved, not filled: the block's memory is touched row by row as it fills.
        blocks_.emplace_back().reserve(std::max(blockFloats, vector.size()));
    }
    std::vector<float>& block = blocks_.back();
    rows_.push_back({blocks_.size() - 1, block.size(), vector.size()});
    block.insert(block.end(), vector.begin(), vector.end());
    norms_.push_back(Similarity::norm(vector));
}

void PassageMatrix::clear()
{
    blocks_.clear();
    rows_.clear();
    norms_.clear();
}

} // namespace quillmere

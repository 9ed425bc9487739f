#pragma once

#include "knowledge/documents/GroundingChunk.h"

#include <QList>

#include <span>
#include <vector>

namespace quillmere {

// The passage vectors one after another in large blocks of memory, with the norm of each, so
// that a scan over all passages streams through memory instead of chasing one allocation per
// passage. Appending never moves the rows already stored: a full block is left as it is and a
// new one begun, so adding a document to a large knowledge base never copies the whole matrix
// on the main thread. Rows keep their own lengths: a vector of another dimension scores 0.
class PassageMatrix
{
public:
    // Floats per block (4 MB); a longer row gets a block of its own size.
    static constexpr size_t blockFloats = size_t(1) << 20;

    PassageMatrix() = default;
    explicit PassageMatrix(const QList<GroundingChunk>& chunks);

    void append(std::span<const float> vector);
    void clear();

    qsizetype rows() const { return qsizetype(norms_.size()); }
    std::span<const float> row(qsizetype index) const
    {
        const Row& r = rows_[size_t(index)];
        return std::span<const float>(blocks_[r.block]).subspan(r.start, r.length);
    }
    float norm(qsizetype index) const { return norms_[size_t(index)]; }

private:
    struct Row
    {
        size_t block;
        size_t start;
        size_t length;
    };

    std::vector<std::vector<float>> blocks_;
    std::vector<Row> rows_;
    std::vector<float> norms_;
};

} // namespace quillmere

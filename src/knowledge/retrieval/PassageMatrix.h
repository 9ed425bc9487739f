#pragma once

#include "knowledge/documents/GroundingChunk.h"

#include <QList>

#include <span>
#include <vector>

namespace quillmere {

// The passage vectors one after another in one block of memory, with the norm of each, so that
// a scan over all passages streams through memory once instead of chasing one allocation per
// passage. Rows keep their own lengths: a vector of another dimension scores 0.
class PassageMatrix
{
public:
    PassageMatrix() = default;
    explicit PassageMatrix(const QList<GroundingChunk>& chunks);

    void append(std::span<const float> vector);
    void clear();

    qsizetype rows() const { return qsizetype(norms_.size()); }
    std::span<const float> row(qsizetype index) const
    {
        return std::span<const float>(values_).subspan(
            starts_[size_t(index)], starts_[size_t(index) + 1] - starts_[size_t(index)]);
    }
    float norm(qsizetype index) const { return norms_[size_t(index)]; }

private:
    std::vector<float> values_;
    std::vector<size_t> starts_{0}; // row i is values_[starts_[i], starts_[i + 1])
    std::vector<float> norms_;
};

} // namespace quillmere

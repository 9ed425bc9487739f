#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>

namespace quillmere {

// Samples in order, kept in blocks of a fixed size: adding at the end and dropping from the front
// never copy what stays, however long the queue grows. Not thread-safe.
class SampleQueue
{
public:
    void append(const float* samples, size_t count);
    void dropFront(size_t count);
    void clear();
    size_t size() const { return size_; }

    // Hands the samples from `from` on, `count` of them, to `piece(samples, count)` in pieces that
    // lie together; false when the queue does not hold them all or a piece returns false.
    template <typename Piece> bool forEachPiece(size_t from, size_t count, Piece piece) const
    {
        if (from + count > size_)
            return false;
        size_t at = head_ + from;
        while (count > 0) {
            const size_t inBlock = at % blockSamples;
            const size_t n = std::min(count, blockSamples - inBlock);
            if (!piece(blocks_[at / blockSamples].get() + inBlock, n))
                return false;
            at += n;
            count -= n;
        }
        return true;
    }

private:
    // A second of audio at 16 kHz, a third of one at 48 kHz.
    static constexpr size_t blockSamples = 16384;

    std::deque<std::unique_ptr<float[]>> blocks_;
    // A block let go of, kept for the next one needed: the capture thread seldom allocates.
    std::unique_ptr<float[]> spare_;
    // Where the first sample lies in the first block.
    size_t head_ = 0;
    size_t size_ = 0;
};

} // namespace quillmere

/*
 * Appends samples across fixed-size blocks and lets go of used blocks from the front, keeping one
 * for the next append.
 */
#include "audio/SampleQueue.h"

#include <algorithm>
#include <utility>

namespace quillmere {

void SampleQueue::append(const float* samples, size_t count)
{
    while (count > 0) {
        const size_t end = head_ + size_;
        // The last block is full, or there is none yet, as in an emptied queue.
        if (end == blocks_.size() * blockSamples)
            blocks_.push_back(spare_ ? std::move(spare_)
                                     : std::make_unique_for_overwrite<float[]>(blockSamples));
        const size_t inBlock = end % blockSamples;
        const size_t n = std::min(count, blockSamples - inBlock);
        std::copy_n(samples, n, blocks_.back().get() + inBlock);
        samples += n;
        count -= n;
        size_ += n;
    }
}

void SampleQueue::dropFront(size_t count)
{
    count = std::min(count, size_);
    head_ += count;
    size_ -= count;
    // With head_ at 16000, dropping 1000 gives 17000: the first block goes and head_ becomes 616.
    while (head_ >= blockSamples || (size_ == 0 && !blocks_.empty())) {
        spare_ = std::move(blocks_.front());
        blocks_.pop_front();
        head_ = head_ >= blockSamples ? head_ - blockSamples : 0;
    }
}

void SampleQueue::clear()
{
    dropFront(size_);
}

} // namespace quillmere

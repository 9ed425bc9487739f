#include "audio/SampleQueue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

using namespace quillmere;

namespace {

// The samples a queue holds from `from` on, as its pieces hand them over.
std::vector<float> read(const SampleQueue& queue, size_t from, size_t count)
{
    std::vector<float> out;
    const bool whole = queue.forEachPiece(from, count, [&](const float* samples, size_t n) {
        out.insert(out.end(), samples, samples + n);
        return true;
    });
    return whole ? out : std::vector<float>{};
}

std::vector<float> counting(size_t first, size_t count)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = float(first + i);
    return samples;
}

} // namespace

// Appends and drops in steps that straddle the blocks the samples are kept in, as a fill over a
// minute of audio does: whatever stays reads back in order, from anywhere in it.
TEST(SampleQueue, KeepsItsSamplesInOrderAcrossAppendsAndDrops)
{
    const struct
    {
        const char* why;
        size_t append;
        size_t drop;
    } cases[] = {
        {"small steps", 320, 100},
        {"steps larger than a block", 40000, 25000},
        {"drops that empty the queue", 5000, 5000},
        {"appends of one sample", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SampleQueue queue;
        size_t appended = 0;
        size_t dropped = 0;
        for (int round = 0; round < 40; ++round) {
            const auto samples = counting(appended, c.append);
            queue.append(samples.data(), samples.size());
            appended += c.append;
            queue.dropFront(c.drop);
            dropped += c.drop;
            ASSERT_EQ(queue.size(), appended - dropped);
        }
        EXPECT_EQ(read(queue, 0, queue.size()), counting(dropped, queue.size()));
        if (queue.size() > 2) {
            EXPECT_EQ(read(queue, 1, queue.size() - 2), counting(dropped + 1, queue.size() - 2));
        }
        EXPECT_TRUE(read(queue, 1, queue.size()).empty()) << "past the end is not held";
    }
}

// A piece that fails stops the walk and tells so.
TEST(SampleQueue, AFailedPieceStopsTheWalk)
{
    SampleQueue queue;
    const auto samples = counting(0, 50000);
    queue.append(samples.data(), samples.size());
    int pieces = 0;
    EXPECT_FALSE(queue.forEachPiece(0, 50000, [&](const float*, size_t) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_TRUE(queue.forEachPiece(0, 0, [](const float*, size_t) { return false; }));
}

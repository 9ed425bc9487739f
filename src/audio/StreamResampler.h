#pragma once

#include <cstddef>
#include <memory>

struct soxr;

namespace quillmere {

// Converts a mono float stream from one rate to another, keeping the filter's state from one
// block to the next. Equal rates pass the samples through unchanged.
class StreamResampler
{
public:
    // Throws AudioFileError when the converter cannot be created.
    StreamResampler(double inputRate, double outputRate);
    ~StreamResampler();
    StreamResampler(const StreamResampler&) = delete;
    StreamResampler& operator=(const StreamResampler&) = delete;

    double inputRate() const { return inputRate_; }
    double outputRate() const { return outputRate_; }
    // Converts `count` input samples into at most `capacity` output samples; returns how many
    // were produced (the filter holds some back until later input pushes them out). Throws
    // AudioFileError on a conversion error.
    size_t process(const float* input, size_t count, float* output, size_t capacity);
    // Pushes out what the filter still holds; only at the end of a stream.
    size_t flush(float* output, size_t capacity);

private:
    double inputRate_;
    double outputRate_;
    soxr* soxr_ = nullptr;
};

} // namespace quillmere

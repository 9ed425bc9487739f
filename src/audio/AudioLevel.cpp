/*
 * Measures how loud a block of samples is; the buffer overload hands its samples to the pointer
 * one.
 */
#include "audio/AudioLevel.h"

#include <cmath>

namespace quillmere::AudioLevel {

float rms(const float* samples, size_t count)
{
    if (!samples || count == 0)
        return 0.0f;
    float sum = 0.0f;
#pragma omp simd reduction(+ : sum)
    // The reduction lets additions be reordered, so the last digits can vary between builds.
    for (size_t i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    return std::sqrt(sum / static_cast<float>(count));
}

float rms(const PcmBuffer& buffer)
{
    return rms(buffer.samples.constData(), static_cast<size_t>(buffer.samples.size()));
}

} // namespace quillmere::AudioLevel

#pragma once

#include "audio/PcmBuffer.h"

#include <cstddef>

namespace quillmere::AudioLevel {

// Root mean square of the samples, summed in single precision; 0 for no samples.
float rms(const float* samples, size_t count);
float rms(const PcmBuffer& buffer);

} // namespace quillmere::AudioLevel

#pragma once

#include "platform/UserFacingError.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace quillmere::AudioResampling {

// Carries no sentence of its own: it shows the generic description with its type and code.
class ResamplingError : public UserFacingError
{
public:
    enum class Kind { couldNotReadAudio = 0, couldNotWriteOutput = 1 };
    explicit ResamplingError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The whole file as mono 16-bit samples at `sampleRate` (channels are averaged). Throws
// ResamplingError when the file cannot be opened as audio, AudioFileError when reading or
// converting fails midway.
std::vector<int16_t> readMonoInt16(const QString& path, double sampleRate);

// Writes the samples (value ÷ 32,768) as a mono 32-bit float file whose extension chooses the
// container. Throws ResamplingError for an unusable rate, AudioFileError when the file cannot
// be created or written; a partly written file is left in place.
void writeMonoFloat32(const std::vector<int16_t>& samples, double sampleRate, const QString& path);

} // namespace quillmere::AudioResampling

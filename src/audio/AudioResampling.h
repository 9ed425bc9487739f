#pragma once

#include "platform/UserFacingError.h"

#include <QString>

#include <cstdint>
#include <functional>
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

// Receives converted samples a block at a time.
using Int16Sink = std::function<void(const int16_t* samples, size_t count)>;

// The whole file as mono 16-bit samples at `sampleRate` (channels are averaged), handed to
// `sink` a block at a time as it is read and converted, so that memory stays the same however
// long the file is; returns how many samples there were. Throws ResamplingError when the file
// cannot be opened as audio, AudioFileError when reading or converting fails midway (after some
// blocks may have been handed over).
size_t readMonoInt16(const QString& path, double sampleRate, const Int16Sink& sink);
// The same, gathered into one list: for files known to be short.
std::vector<int16_t> readMonoInt16(const QString& path, double sampleRate);

// What readMonoInt16 reads from `input`, written as writeMonoFloat32 writes it to `output`, a
// block at a time; returns how many samples were written. Throws as both do.
size_t copyMonoFloat32(const QString& input, double sampleRate, const QString& output);

// Writes the samples (value ÷ 32,768) as a mono 32-bit float file whose extension chooses the
// container. Throws ResamplingError for an unusable rate, AudioFileError when the file cannot
// be created or written; a partly written file is left in place.
void writeMonoFloat32(const std::vector<int16_t>& samples, double sampleRate, const QString& path);

} // namespace quillmere::AudioResampling

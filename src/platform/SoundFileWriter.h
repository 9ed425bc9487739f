#pragma once

#include <QString>

#include <cstddef>

struct sf_private_tag;

namespace quillmere {

// A mono 32-bit float WAVE file being written. The header is brought up to date after every
// write, so whatever was written before a crash, a dead server or a full disk stays a valid,
// playable file. The file is readable by its owner only: it holds call audio.
class SoundFileWriter
{
public:
    SoundFileWriter() = default;
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    // Creates (or truncates) the file; throws AudioFileError with the library's reason.
    void open(const QString& path, int sampleRate);
    bool isOpen() const { return file_ != nullptr; }
    // False when not every sample reached the file.
    bool write(const float* samples, size_t count);
    bool writeSilence(size_t count);
    // Writes over the file from frame `position` (its end at most), and goes on at its end.
    bool writeAt(size_t position, const float* samples, size_t count);
    // Silence from frame `position` (its end at most), written in pieces of a fixed size, so
    // that an hour of it costs no more memory than a second.
    bool writeSilenceAt(size_t position, size_t count);
    // Shortens the file to `count` frames.
    bool truncate(size_t count);
    size_t frames() const { return frames_; }
    void close();

private:
    sf_private_tag* file_ = nullptr;
    size_t frames_ = 0;
};

} // namespace quillmere

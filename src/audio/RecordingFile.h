#pragma once

#include "platform/SoundFileWriter.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace quillmere {

// A recording's WAVE file as it is written: audio and silence in order, but for a gap whose
// server may hand over late what it held back. That gap's silence is written at once, so that
// the file is as long as the call whatever comes next (a stop, a crash, another loss), and the
// audio that comes after it is placed as RecordingGap::arrive() says: what came late over the
// silence from its start, the rest after the silence that is left. As that changes with each
// delivery, the file is written over in place. Not thread-safe: its owner guards it.
class RecordingFile
{
public:
    // Creates (or truncates) the file; throws AudioFileError with the library's reason.
    void open(const QString& path, int sampleRate);
    bool isOpen() const { return file_.isOpen(); }
    void close();

    // Audio, after what came before it. False when not every sample reached the file.
    bool write(const float* samples, size_t count);
    // Silence on the end of the file, after a fill under way is over.
    bool writeSilence(size_t count);

    // The `silence` a held-back gap leaves, written at once; the audio written from now on
    // fills it as fill() says.
    void beginFill(size_t silence);
    // Of the audio written since beginFill(), the first `held` frames lie over the gap's
    // silence from its start, then `silence` frames are left of it, then the rest of that audio
    // follows. A frame once placed over the silence stays there.
    void fill(size_t held, size_t silence);
    // The fill is over: what it placed stays, and audio goes on the end of the file.
    void endFill();

private:
    // Writes what changed of the fill's layout since the last time.
    bool place();

    SoundFileWriter file_;
    struct Fill
    {
        size_t start = 0; // where the gap's silence begins
        // The layout asked for.
        size_t held = 0;
        size_t silence = 0;
        // The layout in the file: the audio placed over the silence from its start, the silence
        // left after it, and the audio after that (written up to `restWritten`).
        size_t placedHeld = 0;
        size_t placedSilence = 0;
        std::vector<float> rest;
        size_t restWritten = 0;
    };
    std::optional<Fill> fill_;
};

} // namespace quillmere

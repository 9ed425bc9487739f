#pragma once

#include "audio/SampleQueue.h"
#include "platform/SoundFileWriter.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmere {

// A recording's WAVE file as it is written: audio and silence in order, but for gaps whose
// server may hand over late what it held back. A gap's silence is written as it is owed, so
// that the file is as long as the call whatever comes next (a stop, a crash, another loss).
// What a server hands over late fills the oldest silence still owed, whatever gaps came since:
// a gap that begins while a fill runs keeps the earlier fill's layout and what it still owes.
// As that changes, the file is written over in place, only where its content changed. The
// audio that may still move is bounded, so a fill costs the same whatever its gap's length.
// Not thread-safe: its owner guards it.
class RecordingFile
{
public:
    // Creates (or truncates) the file; throws AudioFileError with the library's reason.
    void open(const QString& path, int sampleRate);
    bool isOpen() const { return file_.isOpen(); }
    void close();

    // Audio, after what came before it. False when not every sample reached the file.
    bool write(const float* samples, size_t count);
    // Silence on the end of the file (a pause, a switch of microphone): what came before it
    // stays where it is, and a gap under way goes on after it.
    bool writeSilence(size_t count);

    // A gap begins: its silence goes on the end of the file as it is owed (growGap()). With
    // `carriesFill`, the fill under way keeps its layout, and audio handed over late after this
    // gap fills the silence earlier gaps still owe first; without, everything before it stays
    // where it is.
    void beginGap(bool carriesFill);
    bool isInGap() const { return gapOpen_; }
    // The gap under way owes `frames` of silence in all so far: the file gets it up to there.
    bool growGap(size_t frames);
    // The gap ended owing `frames` in all; the audio written from now on follows its silence.
    // `watched`: a fill follows (see fill()); else every gap so far stays as it is.
    bool endGap(size_t frames, bool watched);
    // Of the audio written since the last gap ended, the first `late` frames fill the oldest
    // silence still owed, and that gap's silence is less by `ahead` (see RecordingGap::Fill).
    // A frame once placed stays there. `over`: the fill ends, with all it placed.
    bool fill(size_t late, size_t ahead, bool over);
    // What is placed stays; audio goes on the end of the file.
    void endFill();

private:
    // A gap's silence in the part of the file that may still move, and the audio after it.
    struct Hole
    {
        size_t silence = 0;
        size_t audio = 0;
    };
    // A stretch of the file: silence (`audio` < 0) or the audio numbered from `audio` on.
    struct Extent
    {
        size_t position = 0;
        size_t length = 0;
        int64_t audio = -1;
    };

    // Where everything in the part that may move belongs now, and writes what differs.
    bool place();
    std::vector<Extent> layout() const;
    bool writeChanges(const std::vector<Extent>& wanted);
    bool writeAudio(size_t position, int64_t first, size_t count);
    // Everything placed stays where it is: the file ends the part that may move.
    void settle();
    // Audio (or, without `samples`, silence) on the end of the file after all that is placed,
    // which stays where it is; the silence a gap under way has so far stays ahead of it, and the
    // rest of that gap goes after it.
    bool appendSettled(const float* samples, size_t count);
    // Keeps the audio that may move bounded: the oldest gap stays as it is, then all of them.
    void bound();

    SoundFileWriter file_;
    size_t sampleRate_ = 0;
    // Where the part of the file that may still move begins.
    size_t base_ = 0;
    std::vector<Hole> holes_;
    // The holes' audio in order, and the number of its first frame.
    SampleQueue audio_;
    int64_t firstAudio_ = 0;
    bool gapOpen_ = false;
    // Of the gap under way, the silence that lies before a pause in it and stays there.
    size_t gapSettled_ = 0;
    // The fill after the last gap: how far its audio runs ahead, and what of it is late, as
    // asked and as placed so far.
    bool filling_ = false;
    size_t ahead_ = 0;
    size_t late_ = 0;
    size_t placedLate_ = 0;
    // What the file holds from base_ on.
    std::vector<Extent> placed_;
};

} // namespace quillmere

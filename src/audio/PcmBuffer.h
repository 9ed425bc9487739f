#pragma once

#include <QList>

namespace quillmere {

// One block of mono 32-bit float samples at a known rate: what the captures hand to their
// listeners and what the transcribers cut into chunks. The sample list is implicitly shared,
// so passing a buffer along does not copy the audio.
struct PcmBuffer
{
    QList<float> samples;
    double sampleRate = 48000.0;

    qsizetype frameCount() const { return samples.size(); }
    double duration() const { return sampleRate > 0 ? samples.size() / sampleRate : 0.0; }
};

} // namespace quillmere

#pragma once

#include <QString>

#include <vector>

namespace quillmere::test {

// A sound file read back whole, as the test sees it.
struct WavFile
{
    bool valid = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // libsndfile's format word
    std::vector<float> samples;
};

WavFile readWav(const QString& path);
// The file's length in seconds as its header tells it, without reading its samples (an hour of
// them, say); negative when it cannot be read.
double wavSecondsInHeader(const QString& path);

enum class WavSamples { float32, pcm16 };

// Writes `samples` (frames interleaved when `channels` > 1) as a WAV file, creating its folder.
// False when it cannot be written.
bool writeWavFile(const QString& path, const std::vector<float>& samples, int rate,
                  int channels = 1, WavSamples format = WavSamples::float32);

} // namespace quillmere::test

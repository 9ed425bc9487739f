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

} // namespace quillmere::test

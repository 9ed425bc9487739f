/*
 * Converts one channel of float samples between two rates with soxr, block by block. Equal rates
 * create no converter, and a null soxr_ then makes process() a plain copy and flush() empty.
 * Otherwise soxr keeps state between blocks, so they must come in order, with flush() after the
 * last.
 */
#include "audio/StreamResampler.h"

#include "platform/AudioFileError.h"

#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace quillmere {

StreamResampler::StreamResampler(double inputRate, double outputRate)
    : inputRate_(inputRate), outputRate_(outputRate)
{
    // Negated so that NaN, which compares false with everything, is refused too.
    if (!(inputRate > 0) || !(outputRate > 0))
        throw AudioFileError(QStringLiteral("Invalid sample rate for conversion."));
    if (inputRate == outputRate)
        return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error || !soxr_)
        throw AudioFileError(QString::fromUtf8(error ? error : "Couldn't create a converter."));
}

StreamResampler::~StreamResampler()
{
    if (soxr_)
        soxr_delete(soxr_);
}

size_t StreamResampler::process(const float* input, size_t count, float* output, size_t capacity)
{
    if (!soxr_) {
        const size_t n = std::min(count, capacity);
        std::memcpy(output, input, n * sizeof(float));
        return n;
    }
    size_t used = 0;
    size_t produced = 0;
    // soxr treats a null input as the end of the stream; an empty block is just no input.
    if (count == 0)
        return 0;
    // The count taken in used is not passed on, so the caller must give output room for all that a
    // block yields.
    const soxr_error_t error =
        soxr_process(soxr_, input, count, &used, output, capacity, &produced);
    if (error)
        throw AudioFileError(QString::fromUtf8(error));
    return produced;
}

size_t StreamResampler::flush(float* output, size_t capacity)
{
    if (!soxr_)
        return 0;
    size_t produced = 0;
    // The null input ends the stream and brings out the tail the filter still held; process() must
    // not follow.
    const soxr_error_t error =
        soxr_process(soxr_, nullptr, 0, nullptr, output, capacity, &produced);
    if (error)
        throw AudioFileError(QString::fromUtf8(error));
    return produced;
}

} // namespace quillmere

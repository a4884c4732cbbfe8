/*
 * Wraps a libsoxr resampler for streaming float audio. process pushes each input block through and
 * hands every filled output chunk to a consumer, while finish drains what the filter still holds.
 * Both go through run, which repeats soxr_process until the input is consumed.
 */
#include "SampleRateConverter.h"

namespace
{
    // At most 8192 frames per channel reach the consumer in one call.
    constexpr int outputChunk = 8192;
}

SampleRateConverter::SampleRateConverter (double inputRate, double outputRate, int channels)
    : ratio (outputRate / inputRate),
      numChannels (channels),
      converted (channels, outputChunk),
      inputPointers ((size_t) channels)
{
    // Split (one array per channel) 32-bit float on both sides, which matches the per-channel
    // pointers of the buffers.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    converter = soxr_create (inputRate, outputRate, (unsigned) channels, &error, &io, &quality, nullptr);
    jassert (error == nullptr && converter != nullptr);
}

SampleRateConverter::~SampleRateConverter()
{
    soxr_delete (converter);
}

bool SampleRateConverter::run (const float* const* channels, size_t numSamples, const Consumer& consumer)
{
    size_t offset = 0;

    // Input in, output out, until the input is used up and (when finishing) the filter empty.
    for (;;)
    {
        // The pointers advance by offset, so each call resumes where soxr stopped taking input.
        if (channels != nullptr)
            for (int channel = 0; channel < numChannels; ++channel)
                inputPointers[(size_t) channel] = channels[channel] + offset;

        size_t used = 0, made = 0;
        // A null input tells soxr that the stream has ended and asks it to flush.
        const auto error = soxr_process (converter, channels != nullptr ? (soxr_in_t) inputPointers.data() : nullptr,
                                         numSamples - offset, &used, (soxr_out_t) converted.getArrayOfWritePointers(),
                                         (size_t) outputChunk, &made);

        if (error != nullptr)
            return false;

        offset += used;

        if (made > 0 && ! consumer (converted.getArrayOfReadPointers(), (int) made))
            return false;

        // With input, it stops once all input was taken and the last output did not fill a chunk,
        // because a full chunk may mean more is waiting. When finishing, it stops once soxr
        // produces nothing.
        if ((channels != nullptr && offset >= numSamples && made < (size_t) outputChunk) || (channels == nullptr && made == 0))
            return true;
    }
}

bool SampleRateConverter::process (const float* const* channels, int numSamples, const Consumer& consumer)
{
    // Empty or negative blocks are skipped and count as success.
    return numSamples <= 0 || run (channels, (size_t) numSamples, consumer);
}

bool SampleRateConverter::finish (const Consumer& consumer)
{
    return run (nullptr, 0, consumer);
}

#include "Quantizer.h"

#include <cmath>

Quantizer::Quantizer (int bitsPerSample, bool ditherToUse)
    : scale (std::ldexp (1.0, bitsPerSample - 1)),
      lowest (-(1 << (bitsPerSample - 1))),
      highest ((1 << (bitsPerSample - 1)) - 1),
      shift (32 - bitsPerSample),
      dither (ditherToUse)
{
    jassert (bitsPerSample > 1 && bitsPerSample < 32);
}

float Quantizer::nextUniform() noexcept
{
    // xorshift32: plenty for dither, and the same sequence on every machine.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state >> 8) * (1.0f / 16777216.0f) - 0.5f;
}

int Quantizer::quantize (float sample) noexcept
{
    auto scaled = (double) sample * scale;

    // The sum of two uniform values is triangular over two steps: it makes the error's
    // first two moments independent of the signal, leaving a flat, steady noise floor.
    if (dither)
        scaled += (double) nextUniform() + (double) nextUniform();

    const auto rounded = std::floor (scaled + 0.5);

    // A plug-in's stray NaN becomes silence, not whatever the conversion makes of it.
    if (std::isnan (rounded))
        return 0;

    return (int) juce::jlimit ((double) lowest, (double) highest, rounded);
}

void Quantizer::process (const float* const* channels, int numChannels, int numSamples, int* interleaved) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            *interleaved++ = (int) ((juce::uint32) quantize (channels[channel][i]) << shift);
}

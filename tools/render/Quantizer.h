#pragma once

#include <juce_core/juce_core.h>

/**
    Turns floating-point samples into the integers of a 16- or 24-bit file: scales full scale to
    the format's largest step, adds triangular (TPDF) dither of one step either way when asked,
    rounds to the nearest step and clips to the format's range. The dither comes from a fixed
    seed, so the same render gives the same file.
*/
class Quantizer
{
public:
    Quantizer (int bitsPerSample, bool dither);

    /** The integer step a sample becomes, from -2^(bits-1) to 2^(bits-1) - 1. */
    int quantize (float sample) noexcept;

    /** Quantizes numSamples of each channel into interleaved integers, left-justified in 32 bits
        as libsndfile's integer writer takes them. */
    void process (const float* const* channels, int numChannels, int numSamples, int* interleaved) noexcept;

private:
    float nextUniform() noexcept;

    double scale;
    int lowest, highest, shift;
    bool dither;
    juce::uint32 state = 0x2545f491;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <soxr.h>

/**
    Converts a stream of audio from one sample rate to another with libsoxr at its very high
    quality setting. The output starts where the input does (the library takes its own filter's
    delay out) and, once finished, is as long as the input at the new rate.
*/
class SampleRateConverter
{
public:
    /** Hears the converted audio, numSamples of each channel. */
    using Consumer = std::function<bool (const float* const* channels, int numSamples)>;

    SampleRateConverter (double inputRate, double outputRate, int numChannels);
    ~SampleRateConverter();

    /** Converts numSamples of each channel and hands on whatever is ready; false when the
        consumer refused. */
    bool process (const float* const* channels, int numSamples, const Consumer& consumer);

    /** Hands on what the filter still holds after the last input. */
    bool finish (const Consumer& consumer);

private:
    bool run (const float* const* channels, size_t numSamples, const Consumer& consumer);

    soxr_t converter = nullptr;
    double ratio;
    int numChannels;
    juce::AudioBuffer<float> converted;
    std::vector<const float*> inputPointers;

    JUCE_DECLARE_NON_COPYABLE (SampleRateConverter)
};

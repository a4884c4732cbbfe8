#pragma once

#include "DeliveryFormat.h"
#include "Quantizer.h"
#include "SampleRateConverter.h"

#include <sndfile.h>

#include <optional>

/**
    The writing step of ceilora-render: takes the limiter's output as it is rendered and writes
    the delivered file through libsndfile, converting the rate (libsoxr), quantizing with dither
    (16 and 24 bits) or handing floating point to the encoder, with the input's text tags.
*/
class DeliveryWriter
{
public:
    DeliveryWriter (const DeliveryFormat& format, double renderRate);
    ~DeliveryWriter();

    /** Creates the file for numRenderedSamples at renderRate; fails with a one-line reason
        naming outputName. */
    juce::Result open (const juce::File& file, const juce::String& outputName, const juce::StringPairArray& tags,
                       juce::int64 numRenderedSamples, double renderRate);

    /** Writes the next numSamples of the first format.numChannels channels; false if the
        library refused them. */
    bool write (const float* const* channels, int numSamples);

    /** Writes what the rate converter still holds and closes the file. */
    juce::Result finish();

private:
    bool writeAtDeliveryRate (const float* const* channels, int numSamples);

    const DeliveryFormat format;
    juce::File file;
    SNDFILE* handle = nullptr;
    juce::String outputName;
    std::optional<SampleRateConverter> converter;
    std::optional<Quantizer> quantizer;
    std::vector<float> floats;
    std::vector<int> integers;

    JUCE_DECLARE_NON_COPYABLE (DeliveryWriter)
};

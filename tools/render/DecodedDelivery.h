#pragma once

#include "LoudnessMeter.h"

#include <juce_core/juce_core.h>

/**
    The delivered file as a player hears it: read back through libsndfile (decoded, for the
    compressed formats) and measured with libebur128, so that what the report and a loudness
    target promise is what the file holds.
*/
struct DecodedDelivery
{
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    Loudness loudness;

    static juce::Result measure (const juce::File& file, DecodedDelivery& decoded);
};

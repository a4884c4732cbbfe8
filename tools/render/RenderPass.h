#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/**
    One pass of audio held in memory through a prepared plug-in instance, block by block, as a
    host plays it. The plug-in delays its output by its look-ahead without reporting it; a pass
    that skips that delay drops as many samples from the start of the output and feeds as many
    samples of silence after the input, so that output sample n is the one made from input sample
    n and the output is exactly as long as the input.
*/
struct RenderPass
{
    /** Takes the next numSamples of every output channel; returns false to stop the pass. */
    using OutputConsumer = std::function<bool (const float* const* channels, int numSamples)>;

    /** Hears how many input samples have been played so far. */
    using Progress = std::function<void (juce::int64 numSamplesDone)>;

    static void run (const juce::AudioBuffer<float>& input, juce::AudioPluginInstance& instance, int blockSize,
                     int delayToSkip, const OutputConsumer& consumer, const Progress& progress = {});
};

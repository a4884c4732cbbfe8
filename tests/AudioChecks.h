#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

/** True when no sample of the buffer is NaN or infinite. */
inline bool allSamplesFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}

/** Expects two renders to match sample for sample, naming the first sample where they part. */
inline void expectIdenticalAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                                  const std::string& what)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels()) << what;
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples()) << what;

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
                << what << " sounds different from channel " << channel << ", sample " << i << " on";
}

/** Loud noise (the same every time) played through a prepared processor block by block, as one
    buffer: what a project's track renders to. */
inline juce::AudioBuffer<float> renderLoudNoise (juce::AudioProcessor& processor, int blockSize, int numBlocks)
{
    juce::Random random (77);
    juce::AudioBuffer<float> output (2, blockSize * numBlocks);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, 1.6f * (2.0f * random.nextFloat() - 1.0f));

        processor.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, blockSize);
    }

    return output;
}

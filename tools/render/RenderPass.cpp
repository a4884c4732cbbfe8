/*
 * Feeds the input through the plug-in one block at a time, with silence after its end until
 * delayToSkip extra samples have been played. Each block's kept output goes to the consumer, and
 * the pass ends early when the consumer returns false.
 */
#include "RenderPass.h"

void RenderPass::run (const juce::AudioBuffer<float>& input, juce::AudioPluginInstance& instance, int blockSize,
                      int delayToSkip, const OutputConsumer& consumer, const Progress& progress)
{
    const auto numInputChannels = input.getNumChannels();
    const auto numOutputChannels = instance.getTotalNumOutputChannels();
    const auto length = (juce::int64) input.getNumSamples();
    const auto total = length + delayToSkip;

    // Channels past the file's are the plug-in's output-only channels and start silent.
    juce::AudioBuffer<float> buffer (juce::jmax (numInputChannels, numOutputChannels, instance.getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;
    std::vector<const float*> outputChannels ((size_t) numOutputChannels);

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, total - position);
        const auto numFromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - position);
        // Clearing each block keeps the previous block's input out of the silent tail and out of
        // channels the file lacks.
        buffer.clear();

        for (int channel = 0; channel < numInputChannels && numFromInput > 0; ++channel)
            buffer.copyFrom (channel, 0, input, channel, (int) position, numFromInput);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
        instance.processBlock (block, midi);

        // With a delay of 700 and blocks of 512, the first block keeps nothing and the second
        // keeps its last 324 samples, from offset 188.
        const auto firstKept = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, delayToSkip - position);

        if (firstKept < numSamples)
        {
            for (int channel = 0; channel < numOutputChannels; ++channel)
                outputChannels[(size_t) channel] = block.getReadPointer (channel, firstKept);

            if (! consumer (outputChannels.data(), numSamples - firstKept))
                return;
        }

        if (progress)
            progress (juce::jmin (length, position + numSamples));
    }
}

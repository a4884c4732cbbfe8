/*
 * Reads a written file back through InputFile and fills a DecodedDelivery with the rate, channel
 * count and length the reader reports. It then feeds every sample through a LoudnessMeter in fixed
 * chunks and stores the meter's loudness. Any read failure ends the measure with a one-line
 * reason.
 */
#include "DecodedDelivery.h"

#include "InputFile.h"

juce::Result DecodedDelivery::measure (const juce::File& file, DecodedDelivery& decoded)
{
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (auto result = InputFile::open (file, reader); result.failed())
        return juce::Result::fail ("the written file does not read back: " + result.getErrorMessage());

    decoded.sampleRate = reader->sampleRate;
    decoded.numChannels = (int) reader->numChannels;
    decoded.numSamples = reader->lengthInSamples;

    LoudnessMeter meter (decoded.numChannels, decoded.sampleRate);
    constexpr int chunk = 1 << 15;
    juce::AudioBuffer<float> buffer (decoded.numChannels, chunk);

    for (juce::int64 position = 0; position < decoded.numSamples; position += chunk)
    {
        // The last chunk is shorter: 100000 samples are read as three chunks of 32768 and one of
        // 1696.
        const auto numSamples = (int) juce::jmin ((juce::int64) chunk, decoded.numSamples - position);

        if (! reader->read (buffer.getArrayOfWritePointers(), decoded.numChannels, position, numSamples))
            return juce::Result::fail ("the written file does not read back past sample " + juce::String (position));

        meter.add (buffer.getArrayOfReadPointers(), numSamples);
    }

    decoded.loudness = meter.getLoudness();
    return juce::Result::ok();
}

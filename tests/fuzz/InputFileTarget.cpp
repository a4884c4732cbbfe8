#include "FuzzTargets.h"

#include "InputFile.h"

#include <array>
#include <cmath>

namespace
{
    constexpr std::array<const char*, 4> extensions { ".wav", ".aiff", ".flac", ".aif" };

    // As ceilora-render reads: blocks of its default size, every channel the file has.
    constexpr int blockSize = 512;

    // A damaged header may promise hours of audio that the readers pad with silence; the blocks
    // past this many values take long and reach no code the first ones did not.
    constexpr juce::int64 maxValuesRead = 1 << 18;

    bool isOneLine (const juce::String& message)
    {
        return message.trim().isNotEmpty() && ! message.containsAnyOf ("\r\n");
    }
}

std::string FuzzTargets::inputFile (const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the file's extension, and with it the reader; the rest is the file.
    const auto* extension = extensions[size > 0 ? data[0] % extensions.size() : 0];
    const juce::TemporaryFile file (extension);

    if (size > 1 && ! file.getFile().replaceWithData (data + 1, size - 1))
        return "cannot write the temporary file";

    if (size <= 1)
        file.getFile().create();

    std::unique_ptr<juce::AudioFormatReader> reader;
    const auto opened = InputFile::open (file.getFile(), reader);

    if (opened.failed())
        return isOneLine (opened.getErrorMessage()) ? std::string() : "a failure not told in one line: " + opened.getErrorMessage().toStdString();

    if (reader == nullptr)
        return "opened without a reader";

    // What the renderer builds on: a channel count it can allocate for, a real rate, a length.
    if (reader->numChannels < 1 || reader->numChannels > 65535 || ! std::isfinite (reader->sampleRate)
        || reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return "opened with " + std::to_string (reader->numChannels) + " channels at " + std::to_string (reader->sampleRate)
               + " Hz, " + std::to_string (reader->lengthInSamples) + " samples";

    const auto numChannels = (int) reader->numChannels;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::int64 valuesRead = 0;

    for (juce::int64 position = 0; position < reader->lengthInSamples && valuesRead < maxValuesRead; position += blockSize)
    {
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, reader->lengthInSamples - position);

        // A failed read is a clean error for the tool; only a crash or a sanitizer report is a fault.
        if (! reader->read (buffer.getArrayOfWritePointers(), numChannels, position, numSamples))
            break;

        valuesRead += (juce::int64) numSamples * numChannels;
    }

    return {};
}

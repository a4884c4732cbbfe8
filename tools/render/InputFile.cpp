#include "InputFile.h"

#include "InputHeader.h"

#include <cmath>

namespace
{
    // The most any of the three formats' headers can declare.
    constexpr juce::uint32 maxChannels = 65535;
}

juce::Result InputFile::open (const juce::File& input, juce::AudioFormatManager& formats,
                              std::unique_ptr<juce::AudioFormatReader>& reader)
{
    const auto cannotRead = [&input] (const juce::String& reason)
    {
        return juce::Result::fail ("cannot read \"" + input.getFullPathName() + "\": " + reason);
    };

    if (input.isDirectory())
        return cannotRead ("it is a folder");

    if (! input.existsAsFile())
        return cannotRead ("no such file");

    if (juce::FileInputStream stream (input); stream.failedToOpen())
        return cannotRead (stream.getStatus().getErrorMessage());

    // Nothing the tool's own header check refuses reaches the framework's readers.
    if (const auto header = InputHeader::check (input); header.failed())
        return cannotRead (header.getErrorMessage());

    reader.reset (formats.createReaderFor (input));

    if (reader == nullptr)
        return cannotRead ("not a WAV, AIFF or FLAC file, or damaged");

    if (reader->numChannels == 0 || reader->sampleRate <= 0.0)
        return cannotRead ("it has no audio channels or no sample rate");

    // A damaged header can read as values no file holds: the framework's WAV reader sign-extends
    // a 16-bit channel count into billions, an AIFF rate can be infinite or not a number.
    if (reader->numChannels > maxChannels || ! std::isfinite (reader->sampleRate) || reader->lengthInSamples < 0)
        return cannotRead ("it is damaged (its header declares " + juce::String (reader->numChannels) + " channels at "
                           + juce::String (reader->sampleRate) + " Hz)");

    // The framework's WAV and AIFF readers leave the samples of any other depth unwritten, so the
    // render would carry whatever the buffer held before; its FLAC reader shifts by the depth.
    const auto depth = reader->bitsPerSample;
    const auto isFlac = reader->getFormatName() == "FLAC file";

    if (isFlac ? (depth < 4 || depth > 32) : (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return cannotRead ("its samples have " + juce::String (depth) + " bits; WAV and AIFF files are read at 8, 16, 24 "
                           "or 32 bits, FLAC files at 4 to 32");

    // The readers pad a file that ends early with silence; a header that promises more audio
    // than the file holds means it was cut short, and the render would not be the real one.
    if (auto* format = formats.findFormatForFileExtension (input.getFileExtension()))
    {
        if (std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped { format->createMemoryMappedReader (input) })
        {
            if (mapped->lengthInSamples > 0
                && (! mapped->mapEntireFile() || mapped->getMappedSection().getEnd() < mapped->lengthInSamples))
                return cannotRead ("it is truncated (its header promises " + juce::String (mapped->lengthInSamples)
                                   + " samples, the file holds " + juce::String (mapped->getMappedSection().getEnd()) + ")");
        }
    }

    return juce::Result::ok();
}

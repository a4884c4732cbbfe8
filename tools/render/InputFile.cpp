#include "InputFile.h"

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

    reader.reset (formats.createReaderFor (input));

    if (reader == nullptr)
        return cannotRead ("not a WAV, AIFF or FLAC file, or damaged");

    if (reader->numChannels == 0 || reader->sampleRate <= 0.0)
        return cannotRead ("it has no audio channels or no sample rate");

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

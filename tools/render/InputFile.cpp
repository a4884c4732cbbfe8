#include "InputFile.h"

#include "InputHeader.h"
#include "SoundFileReader.h"

namespace
{
    /** The bytes one frame takes in the uncompressed subtypes, 0 for the others. */
    int getBytesPerFrame (const SF_INFO& info)
    {
        switch (info.format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: return info.channels;
            case SF_FORMAT_PCM_16: return 2 * info.channels;
            case SF_FORMAT_PCM_24: return 3 * info.channels;
            case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4 * info.channels;
            case SF_FORMAT_DOUBLE: return 8 * info.channels;
            default: return 0;
        }
    }

    /** libsndfile reads a file cut short up to where it ends and only notes, in its log, the
        audio chunk's size as "data : 19200 (should be 9578)"; the promised frames, or none. */
    std::optional<juce::int64> getPromisedFrames (SNDFILE* handle, const SF_INFO& info)
    {
        char log[8192] {};
        sf_command (handle, SFC_GET_LOG_INFO, log, sizeof (log));
        const auto bytesPerFrame = getBytesPerFrame (info);

        for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (log)))
        {
            const auto isAudioChunk = line.startsWith ("data") || line.startsWith ("SSND") || line.startsWith ("ds64");

            if (isAudioChunk && line.contains ("(should be") && bytesPerFrame > 0)
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / bytesPerFrame;
        }

        return std::nullopt;
    }
}

juce::Result InputFile::open (const juce::File& input, std::unique_ptr<juce::AudioFormatReader>& reader)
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

    // Nothing the tool's own header check refuses reaches the library's readers.
    if (const auto header = InputHeader::check (input); header.failed())
        return cannotRead (header.getErrorMessage());

    SF_INFO info {};
    auto* handle = sf_open (input.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (handle == nullptr)
    {
        const auto error = sf_error (nullptr);
        return cannotRead (error == SF_ERR_UNRECOGNISED_FORMAT ? juce::String ("not an audio file this tool reads, or damaged")
                                                               : "it is damaged (" + juce::String (sf_error_number (error)).trimCharactersAtEnd (".").toLowerCase() + ")");
    }

    const auto promised = getPromisedFrames (handle, info);
    auto opened = std::make_unique<SoundFileReader> (handle, info);

    if (info.channels <= 0 || info.samplerate <= 0)
        return cannotRead ("it has no audio channels or no sample rate");

    // The reader pads a file that ends early with silence; a header that promises more audio
    // than the file holds means it was cut short, and the render would not be the real one.
    if (promised.has_value() && *promised > info.frames)
        return cannotRead ("it is truncated (its header promises " + juce::String (*promised) + " samples, the file holds "
                           + juce::String (info.frames) + ")");

    reader = std::move (opened);
    return juce::Result::ok();
}

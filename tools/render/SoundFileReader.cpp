/*
 * Adapts a libsndfile handle to JUCE's AudioFormatReader. The constructor takes ownership of an
 * open handle and copies the file's rate, channel count, length, bit depth and selected string
 * tags. readSamples seeks only when a request does not start where the last read ended, then
 * de-interleaves float frames into the caller's channels.
 */
#include "SoundFileReader.h"

namespace
{
    /** The depth a subtype stores, for the report; 0 for the compressed ones that have none. */
    int getBitsPerSample (int format)
    {
        // Only the subtype bits decide the depth: for example, 24-bit PCM gives 24, and any
        // subtype not listed gives 0.
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: return 8;
            case SF_FORMAT_PCM_16: return 16;
            case SF_FORMAT_PCM_24: return 24;
            case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 32;
            case SF_FORMAT_DOUBLE: return 64;
            default: return 0;
        }
    }

    juce::String describeFormat (int format)
    {
        SF_FORMAT_INFO info {};
        // Only the major type is looked up, not its subtype. If libsndfile has no name for it, a
        // generic one is used.
        info.format = format & SF_FORMAT_TYPEMASK;

        if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
            return info.name;

        return "audio file";
    }
}

SoundFileReader::SoundFileReader (SNDFILE* handleToUse, const SF_INFO& info)
    : juce::AudioFormatReader (nullptr, describeFormat (info.format)),
      handle (handleToUse)
{
    sampleRate = info.samplerate;
    numChannels = (unsigned int) info.channels;
    lengthInSamples = info.frames;
    bitsPerSample = (unsigned int) getBitsPerSample (info.format);
    // The samples are delivered as floats, so JUCE passes float buffers through the int pointers
    // that readSamples receives.
    usesFloatingPointData = true;

    // Only the tags the file actually carries are set, each under its lowercase name.
    for (const auto& [key, name] : getCarriedTags())
        if (const auto* text = sf_get_string (handle, key))
            metadataValues.set (name, juce::String::fromUTF8 (text));
}

SoundFileReader::~SoundFileReader()
{
    // The reader owns the handle and closes it here, once.
    sf_close (handle);
}

const std::vector<std::pair<int, juce::String>>& SoundFileReader::getCarriedTags()
{
    // Built once on first use and shared by every reader.
    static const std::vector<std::pair<int, juce::String>> tags { { SF_STR_TITLE, "title" }, { SF_STR_ARTIST, "artist" },
                                                                  { SF_STR_ALBUM, "album" }, { SF_STR_COMMENT, "comment" },
                                                                  { SF_STR_DATE, "date" } };
    return tags;
}

bool SoundFileReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    // position tracks libsndfile's read point, so consecutive reads skip the seek.
    if (startSampleInFile != position)
    {
        if (sf_seek (handle, startSampleInFile, SEEK_SET) < 0)
            return false;

        position = startSampleInFile;
    }

    const auto channels = (int) numChannels;
    interleaved.resize ((size_t) (numSamples * channels));
    const auto numRead = (int) sf_readf_float (handle, interleaved.data(), numSamples);
    position += numRead;

    // Destination channels beyond the file's channel count are filled with silence.
    for (int channel = 0; channel < numDestChannels; ++channel)
    {
        if (destChannels[channel] == nullptr)
            continue;

        // With floating-point data the destination buffers are floats, despite the int pointer
        // type.
        auto* destination = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

        // A file that ends before its header said reads as silence past its end.
        for (int i = 0; i < numSamples; ++i)
            destination[i] = channel < channels && i < numRead ? interleaved[(size_t) (i * channels + channel)] : 0.0f;
    }

    // Returns false when fewer frames were read than asked for, even though the rest was filled
    // with silence.
    return numRead == numSamples;
}

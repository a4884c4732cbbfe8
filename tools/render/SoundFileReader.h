#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sndfile.h>

/**
    Any file libsndfile reads (WAV, RF64, W64, AIFF, FLAC, MP3, Ogg Vorbis, Opus and more), read
    as floating point, the way the rest of the tool reads audio. Its text tags are kept in
    metadataValues under the names of juce's other readers: title, artist, album, comment, date.
*/
class SoundFileReader : public juce::AudioFormatReader
{
public:
    /** Takes over an open handle and what libsndfile said about it. */
    SoundFileReader (SNDFILE* handle, const SF_INFO& info);
    ~SoundFileReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** The tags this tool carries from input to output, with libsndfile's own keys. */
    static const std::vector<std::pair<int, juce::String>>& getCarriedTags();

private:
    SNDFILE* handle;
    juce::int64 position = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFileReader)
};

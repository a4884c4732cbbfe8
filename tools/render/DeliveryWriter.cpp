#include "DeliveryWriter.h"

#include "OggStreamSerial.h"
#include "SoundFileReader.h"

#include <cmath>

DeliveryWriter::DeliveryWriter (const DeliveryFormat& formatToWrite, double renderRate)
    : format (formatToWrite)
{
    if (juce::roundToInt (renderRate) != format.sampleRate)
        converter.emplace (renderRate, (double) format.sampleRate, format.numChannels);

    if (format.isQuantized())
        quantizer.emplace (format.bitsPerSample, format.dithered);
}

DeliveryWriter::~DeliveryWriter()
{
    if (handle != nullptr)
        sf_close (handle);
}

juce::Result DeliveryWriter::open (const juce::File& fileToWrite, const juce::String& name, const juce::StringPairArray& tags,
                                   juce::int64 numRenderedSamples, double renderRate)
{
    file = fileToWrite;
    outputName = name;
    SF_INFO info {};
    info.samplerate = format.sampleRate;
    info.channels = format.numChannels;
    info.format = format.libraryFormat;

    // A WAV's sizes are 32-bit: past 4 GiB it becomes RF64. libsndfile's own downgrade from RF64
    // to WAV would do the same, but its RF64 writer always adds a peak chunk stamped with the
    // time of writing, and two renders with the same settings must give the same bytes.
    constexpr juce::int64 wavLimit = (juce::int64 (1) << 32) - (juce::int64 (1) << 20);
    const auto numFrames = (juce::int64) std::ceil ((double) numRenderedSamples * format.sampleRate / renderRate);
    const auto bytesPerFrame = (juce::int64) format.numChannels * format.bitsPerSample / 8;

    if (format.downgradesToWav && numFrames * bytesPerFrame < wavLimit)
        info.format = SF_FORMAT_WAV | (format.libraryFormat & SF_FORMAT_SUBMASK);

    if (! sf_format_check (&info))
        return juce::Result::fail ("cannot write " + outputName + ": libsndfile does not write " + format.describeEncoding() + " with "
                                   + juce::String (format.numChannels) + " channel(s) at " + juce::String (format.sampleRate) + " Hz");

    handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (handle == nullptr)
        return juce::Result::fail ("cannot write " + outputName + ": " + juce::String (sf_strerror (nullptr)));

    // A peak chunk carries the time of writing, and would make two renders of the same settings differ.
    sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    if (format.lossy)
    {
        // MP3 at a constant bitrate, as asked; Opus and Vorbis vary theirs around the target.
        auto mode = format.name == "MP3" ? SF_BITRATE_MODE_CONSTANT : SF_BITRATE_MODE_VARIABLE;
        auto level = format.getCompressionLevel();

        if (format.name != "Ogg Vorbis")
            sf_command (handle, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));

        if (sf_command (handle, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level)) != SF_TRUE)
            return juce::Result::fail ("cannot write " + outputName + ": the encoder refused " + format.describeEncoding());
    }

    // Formats hold different sets of tags; one this format has no place for is left out.
    for (const auto& [key, tagName] : SoundFileReader::getCarriedTags())
        if (const auto value = tags[tagName]; value.isNotEmpty())
            sf_set_string (handle, key, value.toRawUTF8());

    return juce::Result::ok();
}

bool DeliveryWriter::write (const float* const* channels, int numSamples)
{
    if (converter.has_value())
        return converter->process (channels, numSamples, [this] (const float* const* converted, int numConverted)
                                   { return writeAtDeliveryRate (converted, numConverted); });

    return writeAtDeliveryRate (channels, numSamples);
}

bool DeliveryWriter::writeAtDeliveryRate (const float* const* channels, int numSamples)
{
    const auto numChannels = format.numChannels;

    if (quantizer.has_value())
    {
        integers.resize ((size_t) (numSamples * numChannels));
        quantizer->process (channels, numChannels, numSamples, integers.data());
        return sf_writef_int (handle, integers.data(), numSamples) == numSamples;
    }

    floats.resize ((size_t) (numSamples * numChannels));

    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            floats[(size_t) (i * numChannels + channel)] = channels[channel][i];

    return sf_writef_float (handle, floats.data(), numSamples) == numSamples;
}

juce::Result DeliveryWriter::finish()
{
    jassert (handle != nullptr);
    if (converter.has_value()
        && ! converter->finish ([this] (const float* const* converted, int numConverted) { return writeAtDeliveryRate (converted, numConverted); }))
        return juce::Result::fail ("cannot write " + outputName + ": the disk refused the data");

    const auto error = sf_close (handle);
    handle = nullptr;

    if (error != 0)
        return juce::Result::fail ("cannot write " + outputName + ": " + juce::String (sf_error_number (error)));

    if ((format.libraryFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
        if (auto result = OggStreamSerial::makeFixed (file); result.failed())
            return juce::Result::fail ("cannot write " + outputName + ": " + result.getErrorMessage());

    return juce::Result::ok();
}

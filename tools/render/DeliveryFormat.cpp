/*
 * Maps an output file's extension to a libsndfile container and encoding. It then checks and
 * completes the rate, channel count, depth, bitrate or quality that the options ask for, or fails
 * with one line naming the file and what it can take. choose reads the containers table and the
 * rate and bitrate lists. getCompressionLevel turns the chosen bitrate or quality back into
 * libsndfile's 0-to-1 level, and describeEncoding words the result for messages and reports.
 */
#include "DeliveryFormat.h"

#include <sndfile.h>

namespace
{
    // One row per accepted extension; choose matches the lowercased extension exactly, so both
    // .aif and .aiff lead to AIFF.
    struct Container
    {
        const char* extension;
        const char* name;
        int libraryFormat;      // the container; the encoding is added once the depth is known
        bool lossy;
        bool holdsFloatingPoint;
    };

    // A .wav is written as RF64 that libsndfile turns into plain WAV while it stays under 4 GiB.
    const Container containers[] {
        { ".wav", "WAV", SF_FORMAT_RF64, false, true },
        { ".rf64", "RF64", SF_FORMAT_RF64, false, true },
        { ".w64", "W64", SF_FORMAT_W64, false, true },
        { ".aif", "AIFF", SF_FORMAT_AIFF, false, false },
        { ".aiff", "AIFF", SF_FORMAT_AIFF, false, false },
        { ".flac", "FLAC", SF_FORMAT_FLAC, false, false },
        { ".mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true, false },
        { ".opus", "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, true, false },
        { ".ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true, false },
    };

    // MPEG-1 Layer III, the rates and constant bitrates a 32 to 320 kbps MP3 is written at.
    const juce::Array<int> mp3Rates { 32000, 44100, 48000 };
    const juce::Array<int> mp3Bitrates { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
    const juce::Array<int> opusRates { 8000, 12000, 16000, 24000, 48000 };

    // libsndfile spreads its compression level linearly over these bitrates, per channel for Opus.
    constexpr double mp3HighestKbps = 320.0, mp3LowestKbps = 32.0;
    constexpr double opusHighestKbpsPerChannel = 256.0, opusLowestKbpsPerChannel = 6.0;

    // Joins numbers for a message with commas, putting lastJoiner before the final one: 32000,
    // 44100, 48000 with " or " gives "32000, 44100 or 48000". Every list passed here holds several
    // values.
    juce::String listed (const juce::Array<int>& values, const juce::String& lastJoiner)
    {
        juce::StringArray texts;

        for (const auto value : values)
            texts.add (juce::String (value));

        const auto last = texts.strings.getLast();
        texts.remove (texts.size() - 1);
        return texts.joinIntoString (", ") + lastJoiner + last;
    }
}

const juce::StringArray& DeliveryFormat::getExtensions()
{
    // Built once, on the first call, from the containers table in its order.
    static const auto extensions = []
    {
        juce::StringArray list;

        for (const auto& container : containers)
            list.add (container.extension);

        return list;
    }();

    return extensions;
}

juce::Result DeliveryFormat::choose (const juce::File& output, const RenderOptions& options, double inputRate, int numInputChannels,
                                     DeliveryFormat& format)
{
    const auto cannotWrite = [&output] (const juce::String& reason)
    {
        return juce::Result::fail ("cannot write \"" + output.getFullPathName() + "\"" + reason);
    };

    const auto extension = output.getFileExtension().toLowerCase();
    const auto* container = std::find_if (std::begin (containers), std::end (containers),
                                          [&] (const Container& c) { return extension == c.extension; });

    if (container == std::end (containers))
    {
        // Words the accepted extensions the same way listed does, so the message ends "... or
        // .ogg".
        auto names = getExtensions();
        const auto last = names.strings.getLast();
        names.remove (names.size() - 1);
        return cannotWrite (": name the output " + names.joinIntoString (", ") + " or " + last);
    }

    // Reset first so that no field from a previous choice survives; a failure can still leave the
    // fields set so far.
    format = {};
    format.name = container->name;
    format.lossy = container->lossy;
    format.downgradesToWav = extension == ".wav";
    // Unless asked, mono input stays mono and anything else becomes stereo: a 6-channel input is
    // delivered in 2 channels.
    format.numChannels = options.numChannels > 0 ? options.numChannels : (numInputChannels == 1 ? 1 : 2);
    // Unless asked, the input's rate rounded to whole hertz.
    format.sampleRate = options.sampleRate > 0 ? options.sampleRate : juce::roundToInt (inputRate);

    if (format.lossy)
    {
        if (options.bitsPerSample != 0)
            return cannotWrite (" with " + juce::String (options.bitsPerSample) + " bits: " + extension
                                + " files are compressed and have no depth; leave out --bits");

        format.libraryFormat = container->libraryFormat;
    }
    else
    {
        // Unless asked, WAV, RF64 and W64 get 32-bit floating point, and AIFF and FLAC get 24
        // bits.
        format.bitsPerSample = options.bitsPerSample != 0 ? options.bitsPerSample : (container->holdsFloatingPoint ? 32 : 24);

        if (format.bitsPerSample == 32 && ! container->holdsFloatingPoint)
            return cannotWrite (" with 32 bits: " + extension + " files take 16 or 24 (32-bit floating point is WAV, RF64 and W64 only)");

        // The depth picks libsndfile's encoding bits, OR'd into the container: 16 and 24 give PCM,
        // and any other depth gives floating point.
        format.libraryFormat = container->libraryFormat
                             | (format.bitsPerSample == 16 ? SF_FORMAT_PCM_16 : format.bitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
        // Dither applies only at 16 and 24 bits; floating point is never dithered.
        format.dithered = options.dither && format.isQuantized();
    }

    const auto isMp3 = format.name == "MP3", isOpus = format.name == "Opus", isVorbis = format.name == "Ogg Vorbis";

    if (isMp3 && ! mp3Rates.contains (format.sampleRate))
        return cannotWrite (" at " + juce::String (format.sampleRate) + " Hz: MP3 holds " + listed (mp3Rates, " or ")
                            + " Hz; add --rate 44100 or --rate 48000");

    // Opus decoders play 48 kHz whatever the file says, so an input at another rate is converted.
    if (isOpus && ! opusRates.contains (format.sampleRate))
    {
        if (options.sampleRate > 0)
            return cannotWrite (" at " + juce::String (format.sampleRate) + " Hz: Opus holds " + listed (opusRates, " or ") + " Hz");

        // This happens only when the rate came from the input: a 44100 Hz input written to .opus
        // is delivered at 48000 Hz, while an explicit --rate 44100 is refused above.
        format.sampleRate = 48000;
    }

    // Each encoder takes one kind of target: MP3 and Opus take a bitrate, Vorbis a quality, and
    // the lossless formats neither.
    if (options.bitrateKbps != 0 && ! isMp3 && ! isOpus)
        return cannotWrite (": --bitrate is for .mp3 and .opus files" + juce::String (isVorbis ? "; Ogg Vorbis takes --quality" : ""));

    if (options.quality.has_value() && ! isVorbis)
        return cannotWrite (": --quality is for .ogg (Vorbis) files" + juce::String (format.lossy ? "; use --bitrate" : ""));

    if (isMp3)
    {
        format.bitrateKbps = options.bitrateKbps != 0 ? options.bitrateKbps : defaultMp3Kbps;

        if (! mp3Bitrates.contains (format.bitrateKbps))
            return cannotWrite (" at " + juce::String (format.bitrateKbps) + " kbps: MP3 is written at " + listed (mp3Bitrates, " or ") + " kbps");
    }

    if (isOpus)
    {
        format.bitrateKbps = options.bitrateKbps != 0 ? options.bitrateKbps : defaultOpusKbps;
        // The range scales with the channel count: stereo Opus takes 12 to 512 kbps, mono 6 to
        // 256.
        const auto lowest = juce::roundToInt (opusLowestKbpsPerChannel * format.numChannels);
        const auto highest = juce::roundToInt (opusHighestKbpsPerChannel * format.numChannels);

        if (format.bitrateKbps < lowest || format.bitrateKbps > highest)
            return cannotWrite (" at " + juce::String (format.bitrateKbps) + " kbps: Opus with " + juce::String (format.numChannels)
                                + " channel(s) is written at " + juce::String (lowest) + " to " + juce::String (highest) + " kbps");
    }

    if (isVorbis)
        format.quality = options.quality.value_or (defaultVorbisQuality);

    return juce::Result::ok();
}

// Inverts libsndfile's linear spread. MP3 at 128 kbps gives (320 - 128) / 288 = 0.667. Stereo Opus
// at 96 kbps is 48 per channel, giving (256 - 48) / 250 = 0.832. Vorbis quality 4 gives 0.6.
// Lossless formats give 0.
double DeliveryFormat::getCompressionLevel() const
{
    if (name == "MP3")
        return (mp3HighestKbps - bitrateKbps) / (mp3HighestKbps - mp3LowestKbps);

    if (name == "Opus")
        return (opusHighestKbpsPerChannel - (double) bitrateKbps / numChannels) / (opusHighestKbpsPerChannel - opusLowestKbpsPerChannel);

    if (name == "Ogg Vorbis")
        return 1.0 - quality / 10.0;

    return 0.0;
}

// Vorbis is described by its quality to one decimal, the other compressed formats by bitrate, and
// PCM by depth and dither.
juce::String DeliveryFormat::describeEncoding() const
{
    if (name == "Ogg Vorbis")
        return name + ", quality " + juce::String (quality, 1);

    if (lossy)
        return name + ", " + juce::String (bitrateKbps) + " kbps";

    if (isFloatingPoint())
        return name + ", 32-bit floating point";

    return name + ", " + juce::String (bitsPerSample) + "-bit, " + (dithered ? "TPDF dither" : "no dither");
}

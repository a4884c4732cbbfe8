#pragma once

#include "RenderOptions.h"

/**
    What the delivered file is: the container and encoding its name asks for, its rate, channels
    and depth or bitrate, chosen from the output's extension and the options, or refused in one
    line when the format cannot hold what was asked.
*/
struct DeliveryFormat
{
    juce::String name;              // "WAV", "MP3", ...
    int libraryFormat = 0;          // libsndfile's container and encoding
    bool downgradesToWav = false;   // RF64 written as plain WAV while it stays under 4 GiB (.wav)
    int bitsPerSample = 0;          // PCM: 16, 24, or 32 for floating point; 0 for the compressed ones
    bool lossy = false;
    int bitrateKbps = 0;            // MP3 and Opus
    double quality = 0.0;           // Vorbis, 0 to 10
    int sampleRate = 0;
    int numChannels = 0;
    bool dithered = false;

    static constexpr int defaultMp3Kbps = 128, defaultOpusKbps = 96;
    static constexpr double defaultVorbisQuality = 4.0;

    /** The extensions an output may have, dot included. */
    static const juce::StringArray& getExtensions();

    static juce::Result choose (const juce::File& output, const RenderOptions& options, double inputRate, int numInputChannels,
                                DeliveryFormat& format);

    bool isFloatingPoint() const noexcept  { return bitsPerSample == 32; }
    bool isQuantized() const noexcept      { return bitsPerSample == 16 || bitsPerSample == 24; }

    /** libsndfile's compression level, 0 (best) to 1, that gives the bitrate or quality asked. */
    double getCompressionLevel() const;

    /** "MP3, 128 kbps", "WAV, 24-bit, TPDF dither", ... */
    juce::String describeEncoding() const;
};

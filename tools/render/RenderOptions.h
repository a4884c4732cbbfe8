#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** What one run of ceilora-render was asked to do, as read from its command line. */
struct RenderOptions
{
    struct Setting
    {
        juce::String id, value;
    };

    juce::File input;           // none: the built-in demo signal
    juce::File output;
    juce::Array<juce::File> batchInputs;    // with an output folder: every file to render into it
    juce::File outputFolder;                // none: one input and its output
    juce::String batchExtension;            // empty: each output in its input's format
    juce::File plot;            // none: no plot
    juce::File bundle;
    juce::String preset;        // empty: the plug-in's defaults
    std::vector<Setting> settings;
    int blockSize = 512;
    int bitsPerSample = 0;      // 0: the output format's default
    bool dither = true;         // false: 16- and 24-bit outputs rounded to the nearest step
    int sampleRate = 0;         // 0: the input's (Opus: 48000 when the input's is not one it holds)
    int numChannels = 0;        // 0: one for a mono input, two otherwise
    int bitrateKbps = 0;        // 0: the format's default (MP3 128, Opus 96)
    std::optional<double> quality;  // Vorbis, 0 to 10; empty: 4
    bool aligned = true;        // false: delayed by the look-ahead, as a host plays it
    std::optional<double> targetLufs;
    double ceilingDbtp = -1.0;  // the true-peak ceiling a loudness target keeps to
    int jobs = 0;               // 0: one per core
    bool json = false;
    bool measureLoudness = true; // false: no loudness or true peak, for the fastest render
    bool listPlugin = false;
    bool showHelp = false;
    bool showVersion = false;
};

#pragma once

#include "LoudnessMeter.h"
#include "RenderStatistics.h"

#include <juce_core/juce_core.h>

/** Everything ceilora-render tells about one render, for the text summary and the JSON report. */
struct RenderReport
{
    struct TargetChoice
    {
        double targetLufs = 0.0, ceilingDbtp = 0.0;
        juce::String threshold, trim;   // as given to the plug-in, so --set reproduces the render
        int numRenders = 0, numRounds = 0;
    };

    juce::String plugin;                // name and version
    juce::File bundle;
    juce::File input;                   // none: the built-in demo signal
    int numInputChannels = 0;
    double sampleRate = 0.0;
    double seconds = 0.0;
    juce::File output;
    int numOutputChannels = 0;
    double outputSampleRate = 0.0;
    int bitsPerSample = 0;              // 0: a compressed format
    int bitrateKbps = 0;                // MP3 and Opus
    juce::String formatName;
    juce::String encoding;              // "MP3, 128 kbps", "FLAC, 16-bit, TPDF dither", ...
    bool dithered = false;
    int blockSize = 0;
    bool aligned = true;
    int delaySamples = 0;               // the look-ahead's whole samples, skipped when aligned
    juce::String preset;                // empty: none chosen
    juce::String settingsText;          // every parameter as the plug-in shows it
    juce::NamedValueSet settings;       // every parameter's value in its own unit
    juce::File plot;
    std::vector<RenderStatistics::ChannelLevel> inputLevels, outputLevels;
    RenderStatistics::Reduction largestReduction;
    juce::int64 clipCount = 0;
    Loudness inputLoudness;
    Loudness masterLoudness;            // the limiter's output as rendered, before conversion and encoding
    Loudness outputLoudness;            // the written file as a player decodes it
    std::optional<TargetChoice> target;
    int numEncodes = 0;                 // renders written and decoded to hold a target
    double secondsTaken = 0.0;

    /** The summary printed after a render. */
    juce::String describe() const;

    /** One line: the file, its loudness and true peak before and after. */
    juce::String describeBriefly() const;

    /** The loudness figures in one line. */
    static juce::String describeLoudness (const Loudness& loudness);

    /** Integrated loudness and true peak alone, for the plot's title. */
    static juce::String describeLoudnessBriefly (const Loudness& loudness);

    juce::var toJson() const;
};

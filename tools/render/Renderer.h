#pragma once

#include "DecodedDelivery.h"
#include "DeliveryFormat.h"
#include "HostedLimiter.h"
#include "RenderOptions.h"
#include "RenderReport.h"
#include "RenderStatistics.h"
#include "TargetSearch.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <map>

/**
    One run of ceilora-render on one file: reads the input (a file or the demo signal) into
    memory, loads the plug-in, applies the preset and settings (or finds the threshold and trim
    that meet a loudness target), renders the audio through it into a hidden file beside the
    output while measuring both sides, reads that file back as a player decodes it and measures
    it again, and only renames it into place once everything has been written and, for a target,
    the decoded file holds it. Every failure comes back as a one-line reason and leaves no output
    behind.
*/
class Renderer
{
public:
    explicit Renderer (const RenderOptions& options);
    ~Renderer();

    /** Renders and fills in the report; fails with a one-line reason. */
    juce::Result run();

    /** Loads the plug-in and describes its presets and parameters. */
    juce::Result listPlugin();

    /** What run() found about the render, or listPlugin() about the plug-in. */
    const juce::String& getSummary() const noexcept  { return summary; }
    const RenderReport& getReport() const noexcept   { return report; }

    /** Hears the share of the file rendered so far, from 0 to 1. */
    std::function<void (double)> onProgress;

private:
    juce::Result readInput();
    juce::Result checkOutputs();
    juce::Result loadPlugin (std::unique_ptr<HostedLimiter>& limiter) const;
    juce::Result configurePlugin (HostedLimiter& limiter) const;
    juce::Result findTargetSettings (double searchLufs, double searchCeilingDbtp);
    juce::Result applyTargetSettings();
    std::vector<TargetSearch::Trial> renderTrials (const std::vector<int>& thresholds);
    juce::Result renderInto (const juce::File& file, std::optional<RenderStatistics>& statistics);
    /** After an encode that missed the target: a new trim when only the loudness missed (the
        trim is a pure gain the encoder follows), or, when the decoded peaks are too high for the
        loudness, the loudness and ceiling a search again should aim the master at. Returns
        whether to search again. */
    bool aimAgain (double margin, double& searchLufs, double& searchCeilingDbtp);
    bool isTargetHeld() const;
    juce::Result describeMissedTarget (int numEncodes) const;
    juce::Result writePlot (const RenderStatistics& statistics) const;
    void fillReport (const RenderStatistics& statistics);

    /** Runs function on the message thread, where JUCE's hosting expects all but the audio
        (loading, settings and their texts, preparing, unloading), and waits for it; at once when
        called there. Renders in a batch run on other threads. */
    template <typename Function>
    static void onMessageThread (Function&& function)
    {
        using Callable = std::remove_reference_t<Function>;
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* context) -> void*
        {
            (*static_cast<Callable*> (context))();
            return nullptr;
        }, (void*) &function);
    }

    int getRendersPerRound() const;
    juce::String describeInput() const;
    juce::File getBundle() const;

    const RenderOptions& options;
    juce::AudioBuffer<float> input;
    juce::StringPairArray tags;
    double sampleRate = 0.0;
    DeliveryFormat delivery;
    std::map<int, TargetSearch::Trial> trialsByThreshold;  // a search again under a lower ceiling re-renders none of these
    int targetThreshold = 0, targetTrim = 0;                // hundredths of a dB
    int delayToSkip = 0;
    std::unique_ptr<HostedLimiter> limiter;
    std::vector<std::unique_ptr<HostedLimiter>> trialLimiters;
    RenderReport report;
    juce::String summary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Renderer)
};

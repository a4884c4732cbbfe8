#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    A Ceilora bundle, Ceilora.vst3 or Ceilora.lv2, loaded through JUCE's hosting of its format as
    any host loads it, with the
    plug-in's parameters addressed by their string IDs and set in their own units. Ranges, texts
    and preset names are read from the loaded plug-in, so they follow whatever bundle is loaded.
*/
class HostedLimiter
{
public:
    /** Loads the bundle; fails with a one-line reason when it is not a loadable Ceilora bundle. */
    static std::unique_ptr<HostedLimiter> load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

    /** Asks the plug-in for numInputChannels in and stereo out (the only output it offers). */
    juce::Result setInputChannels (int numInputChannels);

    /** Applies a factory preset given by name (any case) or by program number, once the
        instance has been prepared to play. */
    juce::Result applyPreset (const juce::String& nameOrNumber);

    /** Sets a parameter in its own unit; values outside the plug-in's range are refused. */
    juce::Result setParameter (const juce::String& id, const juce::String& value);

    /** The parameter's current value in its own unit, as the plug-in converts it (0 or 1 for a switch). */
    float getValue (const juce::String& id) const;

    /** The whole samples by which the plug-in's look-ahead delays its output at this rate, as the
        plug-in works it out (the fraction left over is interpolated by its delay line). */
    int getWholeDelaySamples (double sampleRate) const;

    /** One line with every parameter's name and current text, as the plug-in shows them. */
    juce::String describeSettings() const;

    /** "Ceilora 0.1.0", as far as the format tells. */
    juce::String getNameAndVersion() const;

    /** The presets and parameters with their ranges, for --list. */
    juce::String describePlugin() const;

    juce::AudioPluginInstance& getInstance() noexcept  { return *instance; }

    /** The string IDs of the plug-in's parameters, in the plug-in's order. */
    static const juce::StringArray& getParameterIds();

private:
    explicit HostedLimiter (std::unique_ptr<juce::AudioPluginInstance>);

    /** An installed LV2 bundle of the same plug-in that JUCE's LV2 hosting would load instead. */
    static juce::File findHidingLv2Bundle (const juce::File& bundle);

    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;
    static bool isSwitch (const juce::AudioProcessorParameter&);
    static float toPlain (const juce::AudioProcessorParameter&, float normalised);
    juce::String describeRange (const juce::String& id) const;

    std::unique_ptr<juce::AudioPluginInstance> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedLimiter)
};

#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/**
    Keeps the live app from opening a path from a microphone to the speakers by itself.

    Under JACK it does what JACK applications do: the ports are registered and connected to
    nothing (GuardedAudioSystems keeps the framework from connecting them), so the input is not
    muted.
    Under ALSA, where the app opens the physical device itself, the input stays muted until the
    user unmutes it, and that choice is remembered in the settings.

    It listens to the device manager as one more audio callback (adding silence), because that is
    the one notice of a newly opened device that comes before its first audio block.
*/
class FeedbackGuard : private juce::AudioIODeviceCallback,
                      private juce::Value::Listener
{
public:
    /** inputMuted is what the audio callback reads; inputMutedChoice is what the settings
        dialog and the muted-input notice show. The input must be muted when this is made. */
    FeedbackGuard (juce::AudioDeviceManager& deviceManager, std::atomic<bool>& inputMuted,
                   juce::Value& inputMutedChoice, juce::PropertySet& settings);
    ~FeedbackGuard() override;

    /** The settings key of the ALSA input's muted state. */
    static constexpr auto alsaInputMutedKey = "alsaInputMuted";

private:
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;
    void valueChanged (juce::Value& value) override;

    bool isJack (const juce::AudioIODevice* device) const;
    void setInputMuted (bool muted);

    juce::AudioDeviceManager& deviceManager;
    std::atomic<bool>& inputMuted;
    juce::Value inputMutedChoice;
    juce::PropertySet& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeedbackGuard)
};

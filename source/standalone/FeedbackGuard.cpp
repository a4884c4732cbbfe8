/*
 * Sets the input's mute whenever a device starts: unmuted under JACK, and otherwise the stored
 * ALSA choice, which defaults to muted. As a Value listener it stores the user's later changes
 * while the device is not JACK. As an extra audio callback it adds only silence.
 */
#include "FeedbackGuard.h"

namespace
{
    constexpr auto jackTypeName = "JACK";
}

FeedbackGuard::FeedbackGuard (juce::AudioDeviceManager& deviceManagerToGuard, std::atomic<bool>& inputMutedFlag,
                              juce::Value& inputMutedChoiceToShow, juce::PropertySet& settingsToUse)
    : deviceManager (deviceManagerToGuard),
      inputMuted (inputMutedFlag),
      settings (settingsToUse)
{
    // Precondition: the input starts muted, so no audio passes before the first start decides.
    jassert (inputMuted.load());
    // Shares the dialog's value, so the user's changes reach valueChanged and setInputMuted's
    // changes show in the dialog.
    inputMutedChoice.referTo (inputMutedChoiceToShow);
    inputMutedChoice.addListener (this);

    // Calls audioDeviceAboutToStart at once for a device that is already running.
    deviceManager.addAudioCallback (this);
}

FeedbackGuard::~FeedbackGuard()
{
    deviceManager.removeAudioCallback (this);
    inputMutedChoice.removeListener (this);
}

void FeedbackGuard::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Under JACK the input carries only what the user patched to it.
    setInputMuted (isJack (device) ? false : settings.getBoolValue (alsaInputMutedKey, true));
}

void FeedbackGuard::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                      int numOutputChannels, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext&)
{
    // The device manager adds this callback's output to the limiter's.
    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (auto* output = outputChannelData[channel])
            juce::FloatVectorOperations::clear (output, numSamples);
}

void FeedbackGuard::audioDeviceStopped()
{
}

void FeedbackGuard::valueChanged (juce::Value&)
{
    // Skipped under JACK, where setInputMuted (false) also changes the shown value; without the
    // check that automatic unmute would overwrite the stored ALSA choice.
    if (! isJack (deviceManager.getCurrentAudioDevice()))
        settings.setValue (alsaInputMutedKey, (bool) inputMutedChoice.getValue());
}

bool FeedbackGuard::isJack (const juce::AudioIODevice* device) const
{
    return device != nullptr && device->getTypeName() == jackTypeName;
}

void FeedbackGuard::setInputMuted (bool muted)
{
    // The atomic is what the audio thread reads, so it changes first; the Value only updates what
    // the interface shows.
    inputMuted = muted;
    inputMutedChoice = muted;
}

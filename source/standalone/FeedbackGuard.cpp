#include "FeedbackGuard.h"

#include "JackConnections.h"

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
    jassert (inputMuted.load());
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

    if (! isJack (device))
    {
        setInputMuted (settings.getBoolValue (alsaInputMutedKey, true));
        return;
    }

    // Silence first: the connections are undone while nothing can pass through them.
    inputMuted = true;
    const auto setup = deviceManager.getAudioDeviceSetup();
    // JUCE names its JACK client after the plug-in.
    JackConnections::disconnect (JucePlugin_Name, { setup.inputDeviceName, setup.outputDeviceName });
    setInputMuted (false);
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
    if (! isJack (deviceManager.getCurrentAudioDevice()))
        settings.setValue (alsaInputMutedKey, (bool) inputMutedChoice.getValue());
}

bool FeedbackGuard::isJack (const juce::AudioIODevice* device) const
{
    return device != nullptr && device->getTypeName() == jackTypeName;
}

void FeedbackGuard::setInputMuted (bool muted)
{
    inputMuted = muted;
    inputMutedChoice = muted;
}

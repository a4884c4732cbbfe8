#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/**
    Which audio system the live app opens when the user has chosen none yet: JACK's default
    device when a JACK server (or PipeWire's JACK layer) is running, else nothing here, which
    leaves JUCE to open ALSA's default device.
*/
namespace AudioSystemChoice
{
    /** A device setup, in the form the app's settings keep it, naming JACK's default device;
        null when no JACK server is running. */
    std::unique_ptr<juce::XmlElement> jackSetupIfServerRuns();

    /** A device setup, in the form the app's settings keep it, that opens no device. */
    std::unique_ptr<juce::XmlElement> noDeviceSetup();

    /** Whether a kept device setup names a device to open. */
    bool namesADevice (const juce::XmlElement* setup);

    /** One line saying what the app plays through, or that it has no audio device and why
        (openError, the device manager's last error, may be empty). */
    juce::String describe (juce::AudioDeviceManager& deviceManager, bool inputMuted, const juce::String& openError);
}

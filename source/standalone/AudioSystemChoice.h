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

    /** One line saying what the app plays through, or that it has no audio device. */
    juce::String describe (juce::AudioDeviceManager& deviceManager, bool inputMuted);
}

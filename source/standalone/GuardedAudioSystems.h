#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>

/**
    The audio systems the live app offers: the framework's ALSA and JACK, opened the app's way.
    A JACK device registers its ports and connects none of them (the user patches them, and the
    framework never undoes or redoes a patch); an ALSA device is first checked to run, so that one
    that stalls is reported instead of leaving the framework's audio thread stuck in it.
*/
namespace GuardedAudioSystems
{
    /** How long an ALSA device may take to start running. */
    constexpr std::chrono::milliseconds alsaStartPatience { 3000 };

    /** Replaces the device manager's audio systems with these; no device may be open. */
    void install (juce::AudioDeviceManager& deviceManager);
}

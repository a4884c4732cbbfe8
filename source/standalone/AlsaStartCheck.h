#pragma once

#include <juce_core/juce_core.h>

#include <chrono>

/**
    Whether an ALSA device runs once it is started, found out without ever blocking: a device can
    open and start and then take no audio at all (PipeWire's ALSA device with no node to play to
    does), and the framework's audio thread would then wait on it for ever.
*/
namespace AlsaStartCheck
{
    /** The ALSA name ("default", "hw:CARD=x,DEV=0"...) of a device as the framework's ALSA
        system lists it; empty when no device has that name. */
    juce::String idOf (const juce::String& deviceName, bool forInput);

    /** Opens the device, starts it and waits until it has taken (or given) audio; an error to
        show when it does not within the patience, empty when it runs or cannot be opened here
        (the framework then says why). */
    juce::String check (const juce::String& deviceId, bool forInput, double sampleRate, std::chrono::milliseconds patience);
}

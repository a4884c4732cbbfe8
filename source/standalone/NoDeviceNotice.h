#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Tells the user, in the app's window, that no audio device is open: the title says so for as
    long as none is, and a message says why and where to choose one.
*/
class NoDeviceNotice : private juce::ChangeListener
{
public:
    NoDeviceNotice (juce::DocumentWindow& window, juce::AudioDeviceManager& deviceManager);
    ~NoDeviceNotice() override;

    /** Shows the message beside the window. */
    void show (const juce::String& message);

    /** The window's title while no device is open. */
    static juce::String titleWithoutDevice (const juce::String& appName);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateTitle();

    juce::DocumentWindow& window;
    juce::AudioDeviceManager& deviceManager;
    const juce::String appName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoDeviceNotice)
};

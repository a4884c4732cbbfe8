/*
 * Listens to the device manager's change messages and renames the window to match whether a device
 * is open. It also shows an asynchronous warning box tied to that window. The window's name at
 * construction is kept as appName, so the plain title can be restored.
 */
#include "NoDeviceNotice.h"

NoDeviceNotice::NoDeviceNotice (juce::DocumentWindow& windowToUse, juce::AudioDeviceManager& deviceManagerToWatch)
    : window (windowToUse),
      deviceManager (deviceManagerToWatch),
      appName (windowToUse.getName())
{
    deviceManager.addChangeListener (this);
    // Sets the title now, since no change message may arrive before the first device opens or
    // fails.
    updateTitle();
}

NoDeviceNotice::~NoDeviceNotice()
{
    // Unregisters so that the manager never calls back into a destroyed listener.
    deviceManager.removeChangeListener (this);
}

void NoDeviceNotice::show (const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (titleWithoutDevice (appName))
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (&window),
                                  nullptr);
}

juce::String NoDeviceNotice::titleWithoutDevice (const juce::String& name)
{
    return name + ": no audio device open";
}

void NoDeviceNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateTitle();
}

void NoDeviceNotice::updateTitle()
{
    // Example: appName "Ceilora" with no device gives "Ceilora: no audio device open".
    window.setName (deviceManager.getCurrentAudioDevice() != nullptr ? appName : titleWithoutDevice (appName));
}

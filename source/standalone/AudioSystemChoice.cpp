/*
 * Chooses and reports the app's audio device setup, using DEVICESETUP XML elements in the form the
 * settings keep. It builds a JACK setup only when a scan finds a server, and an ALSA setup that
 * names no device. It can tell whether a kept setup names a device, and it writes one status line
 * from whatever device the manager has open.
 */
#include "AudioSystemChoice.h"

std::unique_ptr<juce::XmlElement> AudioSystemChoice::jackSetupIfServerRuns()
{
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

    if (jack == nullptr)
        return {};

    // Scanning asks the server for its clients; without a server there are none.
    jack->scanForDevices();
    const auto inputs = jack->getDeviceNames (true);
    const auto outputs = jack->getDeviceNames (false);

    if (inputs.isEmpty() && outputs.isEmpty())
        return {};

    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", jack->getTypeName());
    // An out-of-range default index yields an empty name, because StringArray's [] returns an
    // empty string for it.
    setup->setAttribute ("audioInputDeviceName", inputs[jack->getDefaultDeviceIndex (true)]);
    setup->setAttribute ("audioOutputDeviceName", outputs[jack->getDefaultDeviceIndex (false)]);
    return setup;
}

// Carries a type but no device names, so namesADevice returns false for it and the device manager
// opens nothing from it.
std::unique_ptr<juce::XmlElement> AudioSystemChoice::noDeviceSetup()
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "ALSA");
    return setup;
}

bool AudioSystemChoice::namesADevice (const juce::XmlElement* setup)
{
    if (setup == nullptr)
        return false;

    // A setup counts as naming a device when any one of the three name attributes is non-empty.
    for (const auto* attribute : { "audioDeviceName", "audioInputDeviceName", "audioOutputDeviceName" })
        if (setup->getStringAttribute (attribute).isNotEmpty())
            return true;

    return false;
}

juce::String AudioSystemChoice::describe (juce::AudioDeviceManager& deviceManager, bool inputMuted, const juce::String& openError)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return "no audio device is open ("
             + (openError.isNotEmpty() ? openError.replace ("\n", " ").trim() : juce::String ("no audio system has a device to offer"))
             + "); choose one in Options > Audio/MIDI Settings";

    const auto format = juce::String (device->getCurrentSampleRate(), 0) + " Hz, "
                      + juce::String (device->getCurrentBufferSizeSamples()) + " frames";

    if (device->getTypeName() == "JACK")
        return "playing through JACK (" + format + ") as client '" + JucePlugin_Name + "', its ports connected to nothing: patch them with a JACK patchbay";

    return "playing through " + device->getTypeName() + " device '" + device->getName() + "' (" + format + "), "
         + (inputMuted ? "input muted: unmute it in Options > Audio/MIDI Settings" : "input live");
}

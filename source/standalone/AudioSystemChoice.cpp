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
    setup->setAttribute ("audioInputDeviceName", inputs[jack->getDefaultDeviceIndex (true)]);
    setup->setAttribute ("audioOutputDeviceName", outputs[jack->getDefaultDeviceIndex (false)]);
    return setup;
}

juce::String AudioSystemChoice::describe (juce::AudioDeviceManager& deviceManager, bool inputMuted)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
        return "no audio device could be opened; choose one in Options > Audio/MIDI Settings";

    const auto format = juce::String (device->getCurrentSampleRate(), 0) + " Hz, "
                      + juce::String (device->getCurrentBufferSizeSamples()) + " frames";

    if (device->getTypeName() == "JACK")
        return "playing through JACK (" + format + "); its ports are connected to nothing: patch them with a JACK patchbay";

    return "playing through " + device->getTypeName() + " device '" + device->getName() + "' (" + format + "), "
         + (inputMuted ? "input muted: unmute it in Options > Audio/MIDI Settings" : "input live");
}

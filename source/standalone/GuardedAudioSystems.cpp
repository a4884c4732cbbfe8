#include "GuardedAudioSystems.h"

#include "AlsaStartCheck.h"
#include "GuardedAudioDevice.h"

namespace
{
    GuardedAudioDevice::Opener openWithoutConnecting()
    {
        // The framework's JACK device connects the requested channels to the device client's
        // ports as it opens; its active channels follow the ports' connections in any case. The
        // server sets rate and block size, so a device that is open stays so: opening it again
        // would deactivate its client, which drops every connection the user made.
        return [] (juce::AudioIODevice& device, const juce::BigInteger&, const juce::BigInteger&, double sampleRate, int bufferSize)
        {
            return device.isOpen() ? juce::String() : device.open ({}, {}, sampleRate, bufferSize);
        };
    }

    GuardedAudioDevice::Opener openOnceRunning (const juce::String& outputName, const juce::String& inputName)
    {
        return [outputName, inputName] (juce::AudioIODevice& device, const juce::BigInteger& inputChannels,
                                        const juce::BigInteger& outputChannels, double sampleRate, int bufferSize)
        {
            const struct
            {
                const juce::String& name;
                const juce::BigInteger& channels;
                bool isInput;
            } directions[] { { inputName, inputChannels, true }, { outputName, outputChannels, false } };

            for (const auto& direction : directions)
            {
                if (direction.name.isEmpty() || direction.channels.isZero())
                    continue;

                if (const auto id = AlsaStartCheck::idOf (direction.name, direction.isInput); id.isNotEmpty())
                    if (const auto error = AlsaStartCheck::check (id, direction.isInput, sampleRate, GuardedAudioSystems::alsaStartPatience);
                        error.isNotEmpty())
                        return error;
            }

            return device.open (inputChannels, outputChannels, sampleRate, bufferSize);
        };
    }
}

void GuardedAudioSystems::install (juce::AudioDeviceManager& deviceManager)
{
    jassert (deviceManager.getCurrentAudioDevice() == nullptr);

    // Asked for its systems with none left, the manager would make the framework's own again.
    juce::Array<juce::AudioIODeviceType*> frameworkTypes;

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        frameworkTypes.add (type);

    for (auto* type : frameworkTypes)
        deviceManager.removeAudioDeviceType (type);

    deviceManager.addAudioDeviceType (std::make_unique<GuardedAudioDeviceType> (
        std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA()), openOnceRunning, false));

    deviceManager.addAudioDeviceType (std::make_unique<GuardedAudioDeviceType> (
        std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_JACK()),
        [] (const juce::String&, const juce::String&) { return openWithoutConnecting(); }, true));

    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();
}

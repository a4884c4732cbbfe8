#include "GuardedAudioDevice.h"

GuardedAudioDevice::GuardedAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToGuard, Opener openerToUse)
    : juce::AudioIODevice (deviceToGuard->getName(), deviceToGuard->getTypeName()),
      device (std::move (deviceToGuard)),
      opener (std::move (openerToUse))
{
}

GuardedAudioDevice::~GuardedAudioDevice()
{
    device->close();
}

juce::String GuardedAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    openError = opener (*device, inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    return openError;
}

juce::String GuardedAudioDevice::getLastError()
{
    return openError.isNotEmpty() ? openError : device->getLastError();
}

GuardedAudioDeviceType::GuardedAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToGuard, OpenerFactory factory)
    : juce::AudioIODeviceType (typeToGuard->getTypeName()),
      type (std::move (typeToGuard)),
      openerFactory (std::move (factory))
{
    type->addListener (this);
}

GuardedAudioDeviceType::~GuardedAudioDeviceType()
{
    type->removeListener (this);
}

int GuardedAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* guardedDevice = dynamic_cast<GuardedAudioDevice*> (device))
        return type->getIndexOfDevice (&guardedDevice->guarded(), asInput);

    return -1;
}

juce::AudioIODevice* GuardedAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice (outputDeviceName, inputDeviceName));

    if (device == nullptr)
        return nullptr;

    return new GuardedAudioDevice (std::move (device), openerFactory (outputDeviceName, inputDeviceName));
}

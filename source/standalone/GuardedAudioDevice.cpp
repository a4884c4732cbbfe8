/*
 * Wraps a framework audio system and its devices so the app decides how each device opens and what
 * its callbacks see. GuardedAudioDeviceType creates the framework's device and wraps it with an
 * opener built from that device's names. GuardedAudioDevice forwards almost every call, opens
 * through its opener and sends audio through a Relay. The Relay passes starts and stops on only
 * while start or stop here is running. When every port is shown as active, the Relay pads the
 * channel arrays so the callback always sees every port.
 */
#include "GuardedAudioDevice.h"

GuardedAudioDevice::GuardedAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToGuard, Opener openerToUse,
                                        bool showEveryPortActive)
    : juce::AudioIODevice (deviceToGuard->getName(), deviceToGuard->getTypeName()),
      device (std::move (deviceToGuard)),
      opener (std::move (openerToUse)),
      showsEveryPortActive (showEveryPortActive)
{
}

GuardedAudioDevice::~GuardedAudioDevice()
{
    stop();
    device->close();
}

juce::String GuardedAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    // Kept so that getLastError reports the opener's error ahead of the device's own.
    openError = opener (*device, inputChannels, outputChannels, sampleRate, bufferSizeSamples);
    return openError;
}

void GuardedAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    // Starting again with the current callback skips the stop, so that callback hears no stop in
    // between. A new or null callback stops the old one first.
    if (callback == nullptr || callback != relay.target)
        stop();

    if (callback == nullptr)
        return;

    relay.target = callback;

    // Buffers are sized before the device starts so the audio thread never allocates; the block
    // size is at least 1.
    if (showsEveryPortActive)
        relay.prepare (getActiveInputChannels().countNumberOfSetBits(), getActiveOutputChannels().countNumberOfSetBits(),
                       juce::jmax (1, device->getCurrentBufferSizeSamples()));

    // The flag is set only for the duration of this call. A start the device makes by itself
    // later, such as JACK restarting on a port change, is not passed on.
    relay.asked = true;
    device->start (&relay);
    relay.asked = false;
}

void GuardedAudioDevice::stop()
{
    relay.asked = true;
    device->stop();
    relay.asked = false;
    // Cleared after the stop, so the next start treats any callback as new.
    relay.target = nullptr;
}

juce::BigInteger GuardedAudioDevice::getActiveOutputChannels() const
{
    return showsEveryPortActive ? everyPort (device->getOutputChannelNames().size()) : device->getActiveOutputChannels();
}

juce::BigInteger GuardedAudioDevice::getActiveInputChannels() const
{
    return showsEveryPortActive ? everyPort (device->getInputChannelNames().size()) : device->getActiveInputChannels();
}

// Sets bits 0 to count-1; a count of 3 gives 0b111, and 0 gives no bits.
juce::BigInteger GuardedAudioDevice::everyPort (int count) const
{
    juce::BigInteger ports;
    ports.setRange (0, count, true);
    return ports;
}

void GuardedAudioDevice::Relay::prepare (int inputCount, int outputCount, int blockSize)
{
    // Each buffer keeps at least one channel, so the modulo below never divides by zero even when
    // there are no ports.
    silentInputs.setSize (juce::jmax (1, inputCount), blockSize);
    spareOutputs.setSize (juce::jmax (1, outputCount), blockSize);
    inputs.assign ((size_t) inputCount, nullptr);
    outputs.assign ((size_t) outputCount, nullptr);
}

void GuardedAudioDevice::Relay::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                                  float* const* outputChannelData, int numOutputChannels,
                                                                  int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // The vectors are empty when prepare never ran, for instance when ports are not all shown, and
    // the audio then passes through unchanged.
    if (inputs.empty() && outputs.empty())
    {
        target->audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                                  numSamples, context);
        return;
    }

    if (numSamples > silentInputs.getNumSamples())
    {
        // A block longer than the device announced: nothing to pass it through without allocating.
        for (int channel = 0; channel < numOutputChannels; ++channel)
            juce::FloatVectorOperations::clear (outputChannelData[channel], numSamples);

        return;
    }

    silentInputs.clear (0, numSamples);

    // Ports the device hands no buffer for read silence. With 4 ports and 2 buffers, the callback
    // sees 4 inputs, and the last two point at cleared channels 2 and 3.
    for (size_t channel = 0; channel < inputs.size(); ++channel)
        inputs[channel] = (int) channel < numInputChannels ? inputChannelData[channel]
                                                           : silentInputs.getReadPointer ((int) channel % silentInputs.getNumChannels());

    // Writes to unconnected output ports land in spare buffers that are never played.
    for (size_t channel = 0; channel < outputs.size(); ++channel)
        outputs[channel] = (int) channel < numOutputChannels ? outputChannelData[channel]
                                                             : spareOutputs.getWritePointer ((int) channel % spareOutputs.getNumChannels());

    target->audioDeviceIOCallbackWithContext (inputs.data(), (int) inputs.size(), outputs.data(), (int) outputs.size(),
                                              numSamples, context);
}

void GuardedAudioDevice::Relay::audioDeviceAboutToStart (juce::AudioIODevice*)
{
    // Only starts asked for through start reach the target.
    if (asked)
        target->audioDeviceAboutToStart (&device);
}

void GuardedAudioDevice::Relay::audioDeviceStopped()
{
    if (asked)
        target->audioDeviceStopped();
}

// Errors are passed on whether or not a start or stop was asked for.
void GuardedAudioDevice::Relay::audioDeviceError (const juce::String& message)
{
    target->audioDeviceError (message);
}

juce::String GuardedAudioDevice::getLastError()
{
    return openError.isNotEmpty() ? openError : device->getLastError();
}

GuardedAudioDeviceType::GuardedAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToGuard, OpenerFactory factory,
                                                bool showEveryPortActive)
    : juce::AudioIODeviceType (typeToGuard->getTypeName()),
      type (std::move (typeToGuard)),
      openerFactory (std::move (factory)),
      devicesShowEveryPortActive (showEveryPortActive)
{
    // Lets the inner system's device-list changes reach this type's listeners, through
    // audioDeviceListChanged.
    type->addListener (this);
}

GuardedAudioDeviceType::~GuardedAudioDeviceType()
{
    type->removeListener (this);
}

int GuardedAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // The inner system knows only its own device, so a guarded device is looked up by the device
    // it wraps, and any other device gives -1.
    if (auto* guardedDevice = dynamic_cast<GuardedAudioDevice*> (device))
        return type->getIndexOfDevice (&guardedDevice->guarded(), asInput);

    return -1;
}

juce::AudioIODevice* GuardedAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice (outputDeviceName, inputDeviceName));

    if (device == nullptr)
        return nullptr;

    // Each device gets its own opener, built from the names it was created with.
    return new GuardedAudioDevice (std::move (device), openerFactory (outputDeviceName, inputDeviceName),
                                   devicesShowEveryPortActive);
}

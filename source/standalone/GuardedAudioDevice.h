#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/**
    One of the framework's audio devices, opened through a step of the app's own and otherwise
    left as it is: every other call goes straight to the framework's device. The app uses it to
    keep the framework from patching JACK ports and from starting an ALSA device that would stall.
*/
class GuardedAudioDevice : public juce::AudioIODevice
{
public:
    /** Opens the framework's device with the requested channels (or others, or not at all);
        returns the error to report, empty when the device is open. */
    using Opener = std::function<juce::String (juce::AudioIODevice& device, const juce::BigInteger& inputChannels,
                                               const juce::BigInteger& outputChannels, double sampleRate, int bufferSize)>;

    GuardedAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToGuard, Opener opener);
    ~GuardedAudioDevice() override;

    juce::AudioIODevice& guarded() const  { return *device; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    juce::String getLastError() override;

    juce::StringArray getOutputChannelNames() override  { return device->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override   { return device->getInputChannelNames(); }
    std::optional<juce::BigInteger> getDefaultOutputChannels() const override  { return device->getDefaultOutputChannels(); }
    std::optional<juce::BigInteger> getDefaultInputChannels() const override   { return device->getDefaultInputChannels(); }
    juce::Array<double> getAvailableSampleRates() override  { return device->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override     { return device->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override                     { return device->getDefaultBufferSize(); }
    void close() override                                   { device->close(); }
    bool isOpen() override                                  { return device->isOpen(); }
    void start (juce::AudioIODeviceCallback* callback) override  { device->start (callback); }
    void stop() override                                    { device->stop(); }
    bool isPlaying() override                               { return device->isPlaying(); }
    int getCurrentBufferSizeSamples() override              { return device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override                  { return device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override                       { return device->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override  { return device->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override   { return device->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override                { return device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override                 { return device->getInputLatencyInSamples(); }
    juce::AudioWorkgroup getWorkgroup() const override      { return device->getWorkgroup(); }
    bool hasControlPanel() const override                   { return device->hasControlPanel(); }
    bool showControlPanel() override                        { return device->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool enabled) override  { return device->setAudioPreprocessingEnabled (enabled); }
    int getXRunCount() const noexcept override              { return device->getXRunCount(); }

private:
    std::unique_ptr<juce::AudioIODevice> device;
    Opener opener;
    juce::String openError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedAudioDevice)
};

/**
    One of the framework's audio systems, under its own name (so saved settings still name it),
    whose devices are GuardedAudioDevices.
*/
class GuardedAudioDeviceType : public juce::AudioIODeviceType,
                               private juce::AudioIODeviceType::Listener
{
public:
    /** The opener is given each device's names as the framework's system lists them. */
    using OpenerFactory = std::function<GuardedAudioDevice::Opener (const juce::String& outputDeviceName,
                                                                    const juce::String& inputDeviceName)>;

    GuardedAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToGuard, OpenerFactory openerFactory);
    ~GuardedAudioDeviceType() override;

    void scanForDevices() override                                  { type->scanForDevices(); }
    juce::StringArray getDeviceNames (bool wantInputNames) const override  { return type->getDeviceNames (wantInputNames); }
    int getDefaultDeviceIndex (bool forInput) const override        { return type->getDefaultDeviceIndex (forInput); }
    bool hasSeparateInputsAndOutputs() const override               { return type->hasSeparateInputsAndOutputs(); }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override  { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> type;
    OpenerFactory openerFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedAudioDeviceType)
};

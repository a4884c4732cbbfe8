#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/**
    One of the framework's audio devices, opened through a step of the app's own and otherwise
    left as it is. The app uses it to keep the framework from patching JACK ports and from
    starting an ALSA device that would stall.

    The framework's JACK device restarts itself (stop, then start) whenever the set of connected
    ports changes; the audio callbacks would prepare the processor afresh and drop its look-ahead
    mid-stream. Those restarts stay inside: callbacks hear only of the starts and stops asked for
    here, and the device shows all its ports as active, so that what they prepared for holds
    whichever ports get connected.
*/
class GuardedAudioDevice : public juce::AudioIODevice
{
public:
    /** Opens the framework's device with the requested channels (or others, or not at all);
        returns the error to report, empty when the device is open. */
    using Opener = std::function<juce::String (juce::AudioIODevice& device, const juce::BigInteger& inputChannels,
                                               const juce::BigInteger& outputChannels, double sampleRate, int bufferSize)>;

    GuardedAudioDevice (std::unique_ptr<juce::AudioIODevice> deviceToGuard, Opener opener, bool showsEveryPortActive);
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
    void close() override                                   { stop(); device->close(); }
    bool isOpen() override                                  { return device->isOpen(); }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override                               { return device->isPlaying(); }
    int getCurrentBufferSizeSamples() override              { return device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override                  { return device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override                       { return device->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override                { return device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override                 { return device->getInputLatencyInSamples(); }
    juce::AudioWorkgroup getWorkgroup() const override      { return device->getWorkgroup(); }
    bool hasControlPanel() const override                   { return device->hasControlPanel(); }
    bool showControlPanel() override                        { return device->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool enabled) override  { return device->setAudioPreprocessingEnabled (enabled); }
    int getXRunCount() const noexcept override              { return device->getXRunCount(); }

private:
    /** Passes the device's audio on, and its starts and stops only when asked for here. */
    class Relay : public juce::AudioIODeviceCallback
    {
    public:
        explicit Relay (GuardedAudioDevice& owner) : device (owner) {}

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String& message) override;

        /** Makes room for every port's channel, before the device starts. */
        void prepare (int inputs, int outputs, int blockSize);

        // Set on the message thread while the device is stopped; starting it publishes them.
        juce::AudioIODeviceCallback* target = nullptr;
        bool asked = false;

    private:
        GuardedAudioDevice& device;

        // The callbacks are told of every port and get a channel for each: the connected
        // ports' buffers first, as the device hands them over, then silence.
        juce::AudioBuffer<float> silentInputs, spareOutputs;
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
    };

    juce::BigInteger everyPort (int count) const;

    std::unique_ptr<juce::AudioIODevice> device;
    Opener opener;
    const bool showsEveryPortActive;
    juce::String openError;
    Relay relay { *this };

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

    GuardedAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> typeToGuard, OpenerFactory openerFactory,
                            bool devicesShowEveryPortActive);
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
    const bool devicesShowEveryPortActive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedAudioDeviceType)
};

/*
 * Checks that GuardedAudioDevice keeps a wrapped device's own restarts away from the app's
 * callback and gives that callback a fixed set of channels. PatchableDevice's active ports grow as
 * connectAnotherPort is called, each call stopping and restarting it with the same callback, and
 * runBlock drives one block carrying only the connected channels. ListeningCallback counts starts
 * and stops and keeps the channel counts and second input of every block. The test opens the
 * wrapper for two channels with nothing connected, connects both ports one at a time while
 * running, then asks for a stop.
 */
#include "GuardedAudioDevice.h"

#include <gtest/gtest.h>

namespace
{
    /** A device like the framework's JACK device: it hands its callback only the ports that are
        connected, and restarts itself (stop, then start) when that set changes. */
    class PatchableDevice : public juce::AudioIODevice
    {
    public:
        PatchableDevice() : juce::AudioIODevice ("patchable", "JACK") {}

        juce::StringArray getOutputChannelNames() override  { return { "out_1", "out_2" }; }
        juce::StringArray getInputChannelNames() override   { return { "in_1", "in_2" }; }
        juce::Array<double> getAvailableSampleRates() override  { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override     { return { blockSize }; }
        int getDefaultBufferSize() override                     { return blockSize; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            isDeviceOpen = true;
            return {};
        }

        void close() override  { stop(); isDeviceOpen = false; }
        bool isOpen() override  { return isDeviceOpen; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            // A start with the callback already running sends no second audioDeviceAboutToStart.
            if (newCallback != nullptr && newCallback != callback)
                newCallback->audioDeviceAboutToStart (this);

            // The old callback hears audioDeviceStopped only when it is replaced, so stop(), which
            // is start (nullptr), notifies once and a repeated stop notifies nothing.
            if (auto* old = std::exchange (callback, newCallback); old != nullptr && old != newCallback)
                old->audioDeviceStopped();
        }

        void stop() override  { start (nullptr); }
        bool isPlaying() override  { return callback != nullptr; }
        juce::String getLastError() override  { return {}; }
        int getCurrentBufferSizeSamples() override  { return blockSize; }
        double getCurrentSampleRate() override  { return 48000.0; }
        int getCurrentBitDepth() override  { return 32; }
        // Empty until connectAnotherPort runs, so a freshly opened device reports no active
        // channels.
        juce::BigInteger getActiveOutputChannels() const override  { return connectedPorts; }
        juce::BigInteger getActiveInputChannels() const override   { return connectedPorts; }
        int getOutputLatencyInSamples() override  { return 0; }
        int getInputLatencyInSamples() override   { return 0; }

        /** A user connects one more port pair: the device restarts itself. */
        void connectAnotherPort()
        {
            // The running callback is kept and handed back after the restart, so it sees a stop
            // and then a start.
            auto* running = callback;
            stop();
            // Ports connect in order, so the count of set bits is the next free index: 0 connected
            // gives bit 0, 1 connected gives bit 1.
            connectedPorts.setBit (connectedPorts.countNumberOfSetBits());
            start (running);
        }

        /** One block, with a signal on each connected input. */
        void runBlock()
        {
            // The channel count follows the connected ports: after one connect a block carries 1
            // input and 1 output, after two, 2 of each.
            const auto ports = connectedPorts.countNumberOfSetBits();
            // Every connected input points at the same buffer of 0.5 samples.
            std::vector<const float*> inputs ((size_t) ports, signal.data());
            std::vector<float*> outputs;

            for (auto& output : outputBuffers)
                outputs.push_back (output.data());

            // Calls the stored callback directly, so runBlock needs a started device.
            callback->audioDeviceIOCallbackWithContext (inputs.data(), ports, outputs.data(), ports, blockSize, {});
        }

        static constexpr int blockSize = 64;
        std::vector<float> signal = std::vector<float> (blockSize, 0.5f);
        std::vector<std::vector<float>> outputBuffers { 2, std::vector<float> (blockSize) };

    private:
        bool isDeviceOpen = false;
        juce::BigInteger connectedPorts;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    /** What an audio callback of the app hears: its starts and stops, and the channels it gets. */
    struct ListeningCallback : juce::AudioIODeviceCallback
    {
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            ++starts;
            // Kept to compare the inputs the callback was prepared for with the channel counts
            // that blocks later bring.
            preparedInputs = device->getActiveInputChannels().countNumberOfSetBits();
        }

        void audioDeviceStopped() override  { ++stops; }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const*, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            inputCounts.push_back (numInputs);
            outputCounts.push_back (numOutputs);
            // The second channel is where the newly connected port's signal, or silence before it
            // is connected, shows up.
            secondInput.assign (inputs[1], inputs[1] + numSamples);
        }

        int starts = 0, stops = 0, preparedInputs = 0;
        std::vector<int> inputCounts, outputCounts;
        std::vector<float> secondInput;
    };
}

TEST (GuardedAudioDevice, KeepsTheDevicesOwnRestartsFromItsCallbacksAndGivesThemEveryPort)
{
    auto patchable = std::make_unique<PatchableDevice>();
    auto& device = *patchable;
    // The lambda is how the wrapper opens the inner device, here passing every argument through
    // unchanged.
    GuardedAudioDevice guarded (std::move (patchable), [] (juce::AudioIODevice& inner, const auto& ins, const auto& outs, double rate, int size)
                                { return inner.open (ins, outs, rate, size); }, true);
    ListeningCallback listener;

    // 3 asks for channels 0 and 1 on each side; an empty error string means the open succeeded.
    ASSERT_TRUE (guarded.open (3, 3, 48000.0, PatchableDevice::blockSize).isEmpty());
    guarded.start (&listener);
    EXPECT_EQ (listener.starts, 1);
    // 2 although no port is connected yet, so this count cannot come from PatchableDevice's empty
    // active set.
    EXPECT_EQ (listener.preparedInputs, 2) << "the callback was not prepared for every port";

    // Two ports patched one after the other, while audio runs; the second is silent until then.
    device.connectAnotherPort();
    // Only one port is connected, so the device delivers one input and the second channel must
    // reach the listener as zeros.
    device.runBlock();
    EXPECT_EQ (listener.secondInput, std::vector<float> (PatchableDevice::blockSize, 0.0f));
    device.connectAnotherPort();
    device.runBlock();

    // Each connect stopped and restarted the inner device; none of that may reach the listener.
    EXPECT_EQ (listener.starts, 1) << "a restart of the device's own reached the callback, which prepares the limiter afresh";
    EXPECT_EQ (listener.stops, 0);
    EXPECT_EQ (listener.inputCounts, (std::vector<int> { 2, 2 })) << "the callback got fewer channels than it was prepared for";
    EXPECT_EQ (listener.outputCounts, (std::vector<int> { 2, 2 }));
    // After the second connect the second input carries the 0.5 signal.
    EXPECT_EQ (listener.secondInput, device.signal);

    // A stop asked for through the wrapper, unlike the device's own, must get through.
    guarded.stop();
    EXPECT_EQ (listener.stops, 1) << "a stop asked for did not reach the callback";
}

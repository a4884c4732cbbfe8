/*
 * Checks the input-muting guard against devices that make no sound. SilentDeviceType registers one
 * SilentDevice under the name "ALSA" or "JACK", and AppAudio builds a device manager holding both,
 * then hands it a muted flag, a choice value and a property set to FeedbackGuard. Messages are
 * pumped after every change so that queued device and value notifications are delivered before a
 * test reads the flag. One test keeps a PropertySet across two AppAudio lifetimes to see an ALSA
 * unmute remembered; the other checks that JACK leaves the input live, stores no ALSA key, and
 * that switching systems toggles the muting.
 */
#include "FeedbackGuard.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

namespace
{
    /** A device that does nothing but start its callback, under the type name it is given. */
    class SilentDevice : public juce::AudioIODevice
    {
    public:
        SilentDevice (const juce::String& typeName) : juce::AudioIODevice ("silent", typeName) {}
        // close() calls stop(), so destroying a started device still sends audioDeviceStopped to
        // its callback.
        ~SilentDevice() override  { close(); }

        juce::StringArray getOutputChannelNames() override  { return { "out 1", "out 2" }; }
        juce::StringArray getInputChannelNames() override   { return { "in 1", "in 2" }; }
        juce::Array<double> getAvailableSampleRates() override  { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override     { return { 256 }; }
        int getDefaultBufferSize() override                     { return 256; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
        {
            isDeviceOpen = true;
            return {};
        }

        void close() override
        {
            stop();
            isDeviceOpen = false;
        }

        bool isOpen() override  { return isDeviceOpen; }

        void start (juce::AudioIODeviceCallback* newCallback) override
        {
            // The callback is told it is about to start before it is stored; a null callback only
            // clears the stored pointer.
            if (newCallback != nullptr)
                newCallback->audioDeviceAboutToStart (this);

            callback = newCallback;
        }

        void stop() override
        {
            // std::exchange clears the pointer before the notice, so a second stop() (close()
            // after stop()) sends no second audioDeviceStopped.
            if (auto* stopped = std::exchange (callback, nullptr))
                stopped->audioDeviceStopped();
        }

        bool isPlaying() override  { return callback != nullptr; }
        juce::String getLastError() override  { return {}; }
        int getCurrentBufferSizeSamples() override  { return 256; }
        double getCurrentSampleRate() override  { return 48000.0; }
        int getCurrentBitDepth() override  { return 32; }
        // 3 sets bits 0 and 1, so both channels named above count as active.
        juce::BigInteger getActiveOutputChannels() const override  { return 3; }
        juce::BigInteger getActiveInputChannels() const override   { return 3; }
        int getOutputLatencyInSamples() override  { return 0; }
        int getInputLatencyInSamples() override   { return 0; }

    private:
        bool isDeviceOpen = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    /** An audio system with one silent device, under the name of a real one ("ALSA" or "JACK"). */
    class SilentDeviceType : public juce::AudioIODeviceType
    {
    public:
        explicit SilentDeviceType (const juce::String& name) : juce::AudioIODeviceType (name) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override  { return { "silent" }; }
        int getDefaultDeviceIndex (bool) const override  { return 0; }
        int getIndexOfDevice (juce::AudioIODevice*, bool) const override  { return 0; }
        bool hasSeparateInputsAndOutputs() const override  { return false; }

        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
        {
            // Each device carries its type's name, which is the only thing telling the two audio
            // systems apart here.
            return new SilentDevice (getTypeName());
        }
    };

    /** The app's pieces around the guard: a device manager with both audio systems, the muted
        flag the audio callback reads and the value the settings dialog shows. */
    struct AppAudio
    {
        explicit AppAudio (const juce::String& system, juce::PropertySet& settings)
        {
            // Both types are registered before one is chosen, so useSystem can later switch
            // between them by name.
            deviceManager.addAudioDeviceType (std::make_unique<SilentDeviceType> ("ALSA"));
            deviceManager.addAudioDeviceType (std::make_unique<SilentDeviceType> ("JACK"));
            useSystem (system);
            // The guard gets both the atomic flag and the Value, so a test can read its decision
            // from either.
            guard = std::make_unique<FeedbackGuard> (deviceManager, inputMuted, inputMutedChoice, settings);
            pumpMessagesFor (20);
        }

        ~AppAudio()
        {
            // Resetting the guard first means the device is closed with no guard attached.
            guard = nullptr;
            deviceManager.closeAudioDevice();
        }

        void useSystem (const juce::String& system)
        {
            // true records the switch as the chosen device type, as a pick in the settings dialog
            // would.
            deviceManager.setCurrentAudioDeviceType (system, true);
            pumpMessagesFor (20);
        }

        juce::AudioDeviceManager deviceManager;
        // Both start true, so a false read in a test can only come from the guard.
        std::atomic<bool> inputMuted { true };
        juce::Value inputMutedChoice { true };
        std::unique_ptr<FeedbackGuard> guard;
    };
}

TEST (FeedbackGuard, MutesTheAlsaInputUntilTheUserUnmutesItAndRemembersThat)
{
    // This property set outlives both AppAudio instances below, acting as the settings file kept
    // between two runs.
    juce::PropertySet settings;

    {
        AppAudio app ("ALSA", settings);
        ASSERT_NE (app.deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (app.inputMuted.load()) << "a fresh start on ALSA let the microphone through";
        EXPECT_TRUE ((bool) app.inputMutedChoice.getValue()) << "the muted-input notice is not shown";

        app.inputMutedChoice = false;  // the user's click in the settings dialog
        // Pumping inside the scope delivers the Value's change while the guard still exists.
        pumpMessagesFor (20);
    }

    AppAudio restarted ("ALSA", settings);
    EXPECT_FALSE (restarted.inputMuted.load()) << "the user's unmuting was forgotten on the next start";
    EXPECT_FALSE ((bool) restarted.inputMutedChoice.getValue());
}

TEST (FeedbackGuard, LeavesTheJackInputLiveWithoutTouchingTheAlsaChoice)
{
    juce::PropertySet settings;
    AppAudio app ("JACK", settings);

    EXPECT_FALSE (app.inputMuted.load()) << "under JACK the user patches the ports; the input must not be muted";
    EXPECT_FALSE ((bool) app.inputMutedChoice.getValue()) << "the muted-input notice shows under JACK";
    // Checked by key: running on JACK must store no ALSA choice at all, not merely a false one.
    EXPECT_FALSE (settings.containsKey (FeedbackGuard::alsaInputMutedKey));

    // Switching to ALSA in the settings dialog mutes the input again, before audio flows.
    app.useSystem ("ALSA");
    EXPECT_TRUE (app.inputMuted.load());

    app.useSystem ("JACK");
    // Switching back shows the muting follows the current system each time rather than sticking
    // once set.
    EXPECT_FALSE (app.inputMuted.load());
}

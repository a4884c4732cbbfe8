#include "AllocationCounter.h"
#include "standalone/JackServer.h"

#include "AudioSystemChoice.h"
#include "FeedbackGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
    /** One more callback on the device manager, after the app's own: it starts counting heap calls
        on the JACK process thread once the first period is through, and stops after a number of
        periods. Everything the app does in a period after the first is counted. */
    class PeriodWatcher : public juce::AudioIODeviceCallback
    {
    public:
        explicit PeriodWatcher (int periodsToWatch) : periods (periodsToWatch) {}

        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext&) override
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

            const auto seen = ++seenPeriods;

            if (seen == 1)
            {
                AllocationCounter::reset();
                AllocationCounter::watchThisThread (true);
            }
            else if (seen == periods)
            {
                AllocationCounter::watchThisThread (false);
                heapCalls = (int) AllocationCounter::count();
            }
        }

        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}

        std::atomic<int> heapCalls { -1 };

    private:
        const int periods;
        std::atomic<int> seenPeriods { 0 };
    };
}

// The live app's audio path as the app builds it: JUCE's standalone holder (device manager,
// processor player, muted-input switch) with the feedback guard, on a JACK server's process thread.
TEST (RealtimeSafety, TheAppsJackProcessCallbackMakesNoHeapCallsAfterTheFirstPeriod)
{
    const JackServer server (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString());
    setenv ("JACK_DEFAULT_SERVER", server.name().c_str(), 1);

    juce::PropertySet settings;
    const auto jackSetup = AudioSystemChoice::jackSetupIfServerRuns();
    ASSERT_NE (jackSetup, nullptr) << "the app would not find the test's JACK server";
    settings.setValue ("audioSetup", jackSetup.get());
    settings.setValue ("shouldMuteInput", true);

    constexpr int periodsToWatch = 1000;  // about 5 s at 48 kHz in periods of 256 frames
    PeriodWatcher watcher (periodsToWatch);

    {
        juce::StandalonePluginHolder holder (&settings, false);
        ASSERT_NE (holder.deviceManager.getCurrentAudioDevice(), nullptr);
        ASSERT_EQ (holder.deviceManager.getCurrentAudioDevice()->getTypeName(), "JACK");
        FeedbackGuard guard (holder.deviceManager, holder.muteInput, holder.getMuteInputValue(), settings);
        ASSERT_FALSE (holder.muteInput.load()) << "under JACK the input is live";

        holder.deviceManager.addAudioCallback (&watcher);

        // The user turns the knobs meanwhile, as on the message thread of the app.
        auto& parameters = holder.processor->getParameters();
        juce::Random random (7);

        for (int step = 0; watcher.heapCalls < 0 && step < 20000; ++step)
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        holder.deviceManager.removeAudioCallback (&watcher);
    }

    unsetenv ("JACK_DEFAULT_SERVER");
    EXPECT_EQ (watcher.heapCalls.load(), 0) << "heap calls on the JACK process thread in " << periodsToWatch - 1 << " periods";
}

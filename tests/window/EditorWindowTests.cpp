// Opens the editor of each built bundle, Ceilora.vst3 and Ceilora.lv2, in real desktop windows
// through JUCE's hosting of its format, with audio running on its own thread, as a host does.

#include "BundleHost.h"
#include "MessagePump.h"
#include "NativeWindows.h"
#include "IdleThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    /** The editor's tests, run over each built bundle. */
    class EditorWindow : public testing::TestWithParam<juce::File>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> loadBundle() const
        {
            return BundleHost::loadBundle (sampleRate, blockSize, GetParam());
        }
    };

    /** Feeds the instance a loud sine block after block on its own thread, at about real-time pace. */
    class AudioThread
    {
    public:
        explicit AudioThread (juce::AudioPluginInstance& instanceToRun)
            : instance (instanceToRun)
        {
            instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
            instance.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~AudioThread()
        {
            running = false;
            thread.join();
            instance.releaseResources();
        }

        int blocksProcessed() const  { return blocks.load(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (running)
            {
                for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / sampleRate)
                    for (int channel = 0; channel < 2; ++channel)
                        buffer.setSample (channel, i, 1.2f * (float) std::sin (phase));

                instance.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        juce::AudioPluginInstance& instance;
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    /** Whether the audio thread gets through ten more blocks while the message thread runs the
        window. Waits for them rather than for a fixed time: a busy machine may be slow, not stalled. */
    bool keepsProcessing (const AudioThread& audio)
    {
        const auto target = audio.blocksProcessed() + 10;
        return pumpMessagesUntil ([&] { return audio.blocksProcessed() >= target; }, 10000);
    }

    NativeWindowSize pluginWindowSize (juce::Component& window);

    /** Closes a window as a host does, whose event loop goes on. What the window posted while open
        is delivered before it goes: JUCE's X11 embedding, which holds the LV2 editor, posts a call on
        its raw `this` whenever the plug-in's window moves or resizes. What JUCE posts itself while the
        window closes (a synthetic mouse move) is delivered before anything else is torn down; without
        that its debug build asserts at unload that its mouse source still had an update pending. */
    struct CloseLikeAHost
    {
        void operator() (juce::AudioProcessorEditor* window) const
        {
            EXPECT_TRUE (deliverPendingMessages (10000)) << "the window's messages never stopped coming";
            delete window;
            pumpMessagesFor (10);
        }
    };

    using HostWindow = std::unique_ptr<juce::AudioProcessorEditor, CloseLikeAHost>;

    /** The host's side of an open editor, on the desktop once the plug-in's own window has its full size in it. */
    HostWindow openWindow (juce::AudioPluginInstance& instance)
    {
        HostWindow window (instance.createEditorIfNeeded());

        if (window != nullptr)
        {
            window->setVisible (true);
            window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);

            // A loaded machine may take a while to map and size the plug-in's window.
            const auto shown = pumpMessagesUntil ([&]
            {
                const auto size = pluginWindowSize (*window);
                return size.width == 690 && size.height == 525;
            }, 10000);

            EXPECT_TRUE (shown) << "the plug-in's 690 x 525 window never appeared";
        }

        return window;
    }

    NativeWindowSize pluginWindowSize (juce::Component& window)
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? largestMappedWindowInside (peer->getNativeHandle()) : NativeWindowSize {};
    }
}

TEST_P (EditorWindow, OpensAtTheFixedSizeAndTellsTheHostItCannotBeResized)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    AudioThread audio (*instance);

    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getPeer(), nullptr) << "no desktop window was created";

    EXPECT_EQ (window->getWidth(), 690);
    EXPECT_EQ (window->getHeight(), 525);
    EXPECT_FALSE (window->isResizable()) << "the plug-in told the host its window can be resized";

    const auto native = pluginWindowSize (*window);
    EXPECT_EQ (native.width, 690) << "the plug-in's own X window";
    EXPECT_EQ (native.height, 525);

    EXPECT_TRUE (keepsProcessing (audio)) << "audio stalled while the window was open";
}

// VST3 hosts ask the plug-in before resizing its window, and may force a size on it. LV2 has no
// such exchange: its hosts are told the window takes no resizing (ui:noUserResize, tested above),
// and when one forces a size, JUCE's LV2 wrapper grows its own window around the fixed editor.
TEST (Vst3EditorWindow, RefusesAResizeTheHostAsksForOrForces)
{
    auto instance = BundleHost::loadBundle (sampleRate, blockSize, BundleHost::vst3Bundle);
    ASSERT_NE (instance, nullptr);
    AudioThread audio (*instance);

    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);

    // A resize the host checks with the plug-in first is refused outright...
    window->getConstrainer()->setBoundsForComponent (window.get(), window->getBounds().withSize (800, 600),
                                                     false, false, true, true);
    pumpMessagesFor (100);
    EXPECT_EQ (window->getWidth(), 690) << "the plug-in accepted a resize";
    EXPECT_EQ (window->getHeight(), 525);

    // ...and one it forces leaves the plug-in's window at its fixed size.
    window->setSize (800, 600);
    pumpMessagesFor (100);
    const auto afterForcedResize = pluginWindowSize (*window);
    EXPECT_EQ (afterForcedResize.width, 690) << "the plug-in's window followed a forced resize";
    EXPECT_EQ (afterForcedResize.height, 525);

    EXPECT_TRUE (keepsProcessing (audio)) << "audio stalled while the window was resized";
}

TEST_P (EditorWindow, ClosesAndReopensRepeatedlyWhileAudioRuns)
{
    auto first = loadBundle();
    auto second = loadBundle();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    AudioThread firstAudio (*first);
    AudioThread secondAudio (*second);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        // Two instances' windows open at once share the plug-in's one look-and-feel.
        auto firstWindow = openWindow (*first);
        auto secondWindow = openWindow (*second);
        ASSERT_NE (firstWindow, nullptr);
        ASSERT_NE (secondWindow, nullptr);

        EXPECT_EQ (firstWindow->getBounds().getWidth(), 690);
        EXPECT_EQ (secondWindow->getBounds().getHeight(), 525);

        firstWindow.reset();
        pumpMessagesFor (50);
        EXPECT_EQ (pluginWindowSize (*secondWindow).width, 690) << "closing one window disturbed the other";
    }
}

TEST_P (EditorWindow, DestroysTheInstanceRightAfterItsOpenWindowOrLongAfterClosingIt)
{
    for (const auto closeFirst : { false, true })
    {
        SCOPED_TRACE (closeFirst ? "window closed long before" : "window still open");
        auto instance = loadBundle();
        ASSERT_NE (instance, nullptr);

        auto audio = std::make_unique<AudioThread> (*instance);
        auto window = openWindow (*instance);
        ASSERT_NE (window, nullptr);

        if (closeFirst)
        {
            window.reset();
            pumpMessagesFor (200);
        }

        // With the window still open, the host tears down in one go.
        audio.reset();
        window.reset();
        instance.reset();
        pumpMessagesFor (100);
    }
}

// Closing an LV2 editor hands the plug-in's event loop back from the host to a new message thread
// of the plug-in's own, which must sleep until a message, a timer or a window event arrives. (A VST3
// host that hands the plug-in its run loop keeps driving it after the editor closes.)
TEST (Lv2EditorWindow, LeavesThePluginsNewMessageThreadAsleepOnceTheEditorCloses)
{
    auto instance = BundleHost::loadBundle (sampleRate, blockSize, BundleHost::lv2Bundle);
    ASSERT_NE (instance, nullptr);
    const auto threadsBeforeOpening = ThreadActivity::threadIds();

    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);
    window.reset();
    pumpMessagesFor (200);

    expectThreadsAsleep (ThreadActivity::threadsAddedSince (threadsBeforeOpening),
                         "the plug-in's message thread, back after the editor closed,");
}

// A host that knows the parameters only as control ports learns of settings the plug-in made itself
// (a restored state, a preset, a knob turned in the editor) from its editor, which writes them to
// those ports. Here the state of an instance set elsewhere is given to one whose editor is open,
// without the port values a host saves beside it, as a host that keeps no port values restores it.
TEST (Lv2EditorWindow, WritesTheSettingsThePluginMadeItselfToTheHostsControlPorts)
{
    const auto runNoSamples = [] (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> noSamples (2, 0);
        juce::MidiBuffer midi;
        instance.processBlock (noSamples, midi);
    };

    const std::map<juce::String, float> settings { { "Threshold (dBFS)", 0.25f }, { "LookAhead (ms)", 0.5f }, { "Release (ms)", 0.5f },
                                                   { "Output Trim (dB)", 0.75f }, { "SoftClip (0..1)", 0.4f } };

    auto source = BundleHost::loadBundle (sampleRate, blockSize, BundleHost::lv2Bundle);
    ASSERT_NE (source, nullptr);
    source->prepareToPlay (sampleRate, blockSize);

    for (const auto& [name, value] : settings)
        BundleHost::ownParameters (*source).at (name)->setValue (value);

    runNoSamples (*source);
    juce::MemoryBlock savedState;
    source->getStateInformation (savedState);
    const auto stateText = savedState.toString();
    ASSERT_TRUE (stateText.contains ("lv2:port") && stateText.contains ("state:state")) << stateText;
    const auto withoutPortValues = stateText.upToFirstOccurrenceOf ("lv2:port", false, false)
                                 + stateText.fromFirstOccurrenceOf ("state:state", true, false);

    auto instance = BundleHost::loadBundle (sampleRate, blockSize, BundleHost::lv2Bundle);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);
    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);

    instance->setStateInformation (withoutPortValues.toRawUTF8(), (int) withoutPortValues.getNumBytesAsUTF8());

    const auto hostHasTheSettings = [&]
    {
        runNoSamples (*instance);
        const auto parameters = BundleHost::ownParameters (*instance);

        return std::all_of (settings.begin(), settings.end(), [&] (const auto& setting)
        {
            return std::abs (parameters.at (setting.first)->getValue() - setting.second) < 1.0e-4f;
        });
    };

    EXPECT_TRUE (pumpMessagesUntil (hostHasTheSettings, 10000));

    for (const auto& [name, parameter] : BundleHost::ownParameters (*instance))
        if (settings.count (name) != 0)
            EXPECT_NEAR (parameter->getValue(), settings.at (name), 1.0e-4f) << name << " as the host's control port has it";
}

// A host that shows the editor of an instance it does not run (an audio editor's effect dialog)
// tells the editor of its control ports' values through port events, which must reach the
// plug-in's settings. What the plug-in saves as its own state tells its settings.
TEST (Lv2EditorWindow, TakesTheHostsControlPortValuesWhileNothingRuns)
{
    const auto pluginsOwnState = [] (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state.toString().fromFirstOccurrenceOf ("StateString>", false, false).upToFirstOccurrenceOf (";", false, false).trim();
    };

    const std::map<juce::String, float> settings { { "Threshold (dBFS)", 0.25f }, { "Release (ms)", 0.5f } };

    auto reference = BundleHost::loadBundle (sampleRate, blockSize, BundleHost::lv2Bundle);
    ASSERT_NE (reference, nullptr);
    reference->prepareToPlay (sampleRate, blockSize);

    for (const auto& [name, value] : settings)
        BundleHost::ownParameters (*reference).at (name)->setValue (value);

    juce::AudioBuffer<float> noSamples (2, 0);
    juce::MidiBuffer midi;
    reference->processBlock (noSamples, midi);
    const auto expectedState = pluginsOwnState (*reference);
    ASSERT_TRUE (expectedState.isNotEmpty());

    auto instance = BundleHost::loadBundle (sampleRate, blockSize, BundleHost::lv2Bundle);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);
    auto window = openWindow (*instance);
    ASSERT_NE (window, nullptr);
    ASSERT_NE (pluginsOwnState (*instance), expectedState);

    for (const auto& [name, value] : settings)
        BundleHost::ownParameters (*instance).at (name)->setValue (value);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return pluginsOwnState (*instance) == expectedState; }, 10000))
        << "the plug-in kept its settings; it saves\n" << pluginsOwnState (*instance) << "\nwhere it should save\n" << expectedState;
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, EditorWindow, testing::ValuesIn (BundleHost::builtBundles), BundleHost::formatNameOfParam);

// What an open editor costs a host: the built Ceilora.vst3 plays noise in real time on its own
// thread while the process's CPU time is measured, first with the editor closed, then with it open
// in a desktop window. Needs an X display (scripts/bench.sh runs it under xvfb-run).

#include "MessagePump.h"
#include "window/NativeWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int measuredMilliseconds = 8000;

    double processCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    /** Plays loud noise through the instance block after block, each block when its time comes. */
    class RealTimePlayer
    {
    public:
        explicit RealTimePlayer (juce::AudioPluginInstance& instanceToPlay) : instance (instanceToPlay)
        {
            instance.prepareToPlay (sampleRate, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~RealTimePlayer()
        {
            running = false;
            thread.join();
            instance.releaseResources();
        }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (7);
            const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
            auto due = std::chrono::steady_clock::now();

            while (running)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (channel, i, 1.5f * (2.0f * random.nextFloat() - 1.0f));

                instance.processBlock (buffer, midi);
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
                std::this_thread::sleep_until (due);
            }
        }

        juce::AudioPluginInstance& instance;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    /** Runs the message thread as a host's event loop does: asleep until a message, a timer or a
        window event arrives. A loop that polls every millisecond instead spends time of its own
        that the editor's work partly displaces, and so hides part of the editor's cost. */
    void runEventLoopFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            juce::detail::dispatchNextMessageOnSystemQueue (false);
    }

    /** The share of one core the process used while the message thread ran for the measured time. */
    double coreShareWhileRunning()
    {
        const auto cpuBefore = processCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        runEventLoopFor (measuredMilliseconds);
        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 0.001;
        return (processCpuSeconds() - cpuBefore) / wallSeconds;
    }
}

int main()
{
    setUpXlibLikeAHost();
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, CEILORA_VST3_BUNDLE);
    juce::String error;
    auto instance = descriptions.size() == 1 ? format.createInstanceFromDescription (*descriptions[0], sampleRate, blockSize, error)
                                             : nullptr;

    if (instance == nullptr)
    {
        std::cerr << "cannot load " << CEILORA_VST3_BUNDLE << " " << error << std::endl;
        return 1;
    }

    double closedShare = 0.0, openShare = 0.0;

    {
        const RealTimePlayer player (*instance);
        runEventLoopFor (1000);
        closedShare = coreShareWhileRunning();

        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
        window->setVisible (true);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        runEventLoopFor (1000);
        openShare = coreShareWhileRunning();
    }

    std::cout << "Host playing in real time, 48 kHz stereo in 512-sample blocks, " << measuredMilliseconds / 1000 << " s each:\n"
              << "  editor closed: " << closedShare * 100.0 << " % of one core\n"
              << "  editor open:   " << openShare * 100.0 << " % of one core\n"
              << "  the open editor costs " << (openShare - closedShare) * 100.0 << " % of one core" << std::endl;
    return 0;
}

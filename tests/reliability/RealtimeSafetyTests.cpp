#include "AllocationCounter.h"
#include "BundleHost.h"
#include "RandomActivity.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    constexpr int maxBlockSize = 8192;
    constexpr int blocksPerLayout = 4000;

    struct InputLayout
    {
        const char* name;
        juce::AudioChannelSet channels;
    };

    juce::AudioProcessor::BusesLayout withStereoOutput (const juce::AudioChannelSet& input)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }
}

// A host's audio thread may not wait for the allocator: a heap call there can take a lock or
// fault in pages at any moment, and the result is a dropout.
TEST (RealtimeSafety, ProcessBlockMakesNoHeapCallsAfterTheFirstBlock)
{
    const InputLayout layouts[] { { "mono in", juce::AudioChannelSet::mono() },
                                  { "stereo in", juce::AudioChannelSet::stereo() },
                                  { "5.1 in", juce::AudioChannelSet::create5point1() } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);

        CeiloraAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (withStereoOutput (layout.channels)));
        processor.prepareToPlay (48000.0, maxBlockSize);

        const auto numChannels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        auto buffer = makeBlockBuffer (numChannels, maxBlockSize);
        std::atomic<bool> audioFinished { false };
        std::atomic<int> heapCalls { -1 };

        std::thread audioThread ([&]
        {
            RandomAudio audio (1234);
            juce::MidiBuffer midi;

            AllocationCounter::reset();

            for (int block = 0; block < blocksPerLayout; ++block)
            {
                audio.fillRandomBlock (buffer, numChannels, maxBlockSize);
                processor.processBlock (buffer, midi);

                // Lazy first-use work (thread-local storage, say) is allowed once.
                if (block == 0)
                    AllocationCounter::watchThisThread (true);
            }

            AllocationCounter::watchThisThread (false);
            heapCalls = (int) AllocationCounter::count();
            audioFinished = true;
        });

        RandomControlActivity control (processor, 99);
        int controlSteps = 0;

        while (! audioFinished)
        {
            control.step();
            ++controlSteps;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        audioThread.join();

        EXPECT_EQ (heapCalls.load(), 0) << "processBlock reached the heap on the audio thread in "
                                        << blocksPerLayout - 1 << " blocks, while the message thread made "
                                        << controlSteps << " parameter, program and meter changes";
        EXPECT_GT (controlSteps, 0);
        std::cout << "[ realtime ] " << layout.name << ": " << blocksPerLayout - 1 << " blocks watched, "
                  << heapCalls.load() << " heap calls, " << controlSteps << " control changes alongside\n";
    }
}

// Without this the test above would pass with a counter that sees nothing.
TEST (RealtimeSafety, TheCounterSeesHeapCallsMadeInsideTheFramework)
{
    AllocationCounter::reset();
    AllocationCounter::watchThisThread (true);

    {
        juce::AudioBuffer<float> grown (2, 16);
        grown.setSize (2, 4096);  // juce::HeapBlock: plain malloc and free
        const juce::String text = juce::String::repeatedString ("level", 100);  // operator new
        juce::ignoreUnused (text);
    }

    AllocationCounter::watchThisThread (false);
    EXPECT_GE (AllocationCounter::count(), 4);

    const auto before = AllocationCounter::count();
    std::vector<int> unwatched (1000);
    EXPECT_EQ (AllocationCounter::count(), before) << "an unwatched thread's allocation was counted";
}

namespace
{
    /** A host's message thread at work on a hosted plug-in: moving its parameters (the host
        bypass among them) as automation and a user do. */
    class RandomHostActivity
    {
    public:
        RandomHostActivity (juce::AudioPluginInstance& instanceToDrive, juce::int64 seed)
            : instance (instanceToDrive), random (seed)
        {
        }

        void step()
        {
            const auto& parameters = instance.getParameters();
            auto* parameter = parameters[random.nextInt (parameters.size())];

            if (parameter->getName (100) == "Program")
                return;

            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->getNumSteps() == 2 ? (random.nextBool() ? 1.0f : 0.0f) : random.nextFloat());
            parameter->endChangeGesture();
        }

    private:
        juce::AudioPluginInstance& instance;
        juce::Random random;
    };

    class HostedRealtimeSafety : public testing::TestWithParam<juce::File>
    {
    };
}

// The same through each bundle, as a host plays it: the format's wrapper around the processor,
// and JUCE's hosting of the format, which a host built on JUCE adds to its own audio thread.
// JUCE 8.0.6's LV2 wrapper resizes its audio buffer keeping the content, which reallocates it
// whenever a run is longer than the one before; so the LV2 bundle is held to what hosts with a
// fixed period ask of it, blocks of one length, and the VST3 bundle to blocks of any length.
TEST_P (HostedRealtimeSafety, ProcessBlockMakesNoHeapCallsAfterTheFirstBlock)
{
    constexpr int fixedPeriod = 512;
    const auto blocksVaryInLength = ! GetParam().hasFileExtension ("lv2");

    auto instance = BundleHost::loadBundle (48000.0, maxBlockSize, GetParam());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, maxBlockSize);

    const auto numChannels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    auto buffer = makeBlockBuffer (numChannels, maxBlockSize);
    std::atomic<bool> audioFinished { false };
    std::atomic<int> heapCalls { -1 };

    std::thread audioThread ([&]
    {
        RandomAudio audio (4321);
        juce::MidiBuffer midi;

        AllocationCounter::reset();

        for (int block = 0; block < blocksPerLayout; ++block)
        {
            if (blocksVaryInLength)
                audio.fillRandomBlock (buffer, numChannels, maxBlockSize);
            else
                audio.fillBlock (buffer, numChannels, fixedPeriod);

            instance->processBlock (buffer, midi);

            if (block == 0)
                AllocationCounter::watchThisThread (true);
        }

        AllocationCounter::watchThisThread (false);
        heapCalls = (int) AllocationCounter::count();
        audioFinished = true;
    });

    RandomHostActivity host (*instance, 98);
    int hostSteps = 0;

    while (! audioFinished)
    {
        host.step();
        ++hostSteps;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    audioThread.join();
    instance->releaseResources();

    EXPECT_EQ (heapCalls.load(), 0) << "the hosted plug-in reached the heap on the audio thread in " << blocksPerLayout - 1
                                    << " blocks, while the host made " << hostSteps << " parameter changes";
    std::cout << "[ realtime ] " << BundleHost::nameOf (GetParam()) << ": " << blocksPerLayout - 1 << " blocks watched, "
              << heapCalls.load() << " heap calls, " << hostSteps << " parameter changes alongside\n";
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, HostedRealtimeSafety, testing::ValuesIn (BundleHost::builtBundles), BundleHost::formatNameOfParam);

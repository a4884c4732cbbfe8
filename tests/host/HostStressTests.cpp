// Many instances of each built bundle at once, driven the way a busy session drives them.

#include "AudioChecks.h"
#include "BundleHost.h"

#include <thread>

namespace
{
    // Thread t runs instances t, t+4, t+8 and t+12, so each of the four audio threads owns four of
    // the sixteen instances and no instance is processed by two threads.
    constexpr int numInstances = 16;
    constexpr int numAudioThreads = 4;
    // Every buffer is allocated at this length once, and prepareToPlay gets it as the maximum, so
    // no block drawn later can exceed either.
    constexpr int maxBlockSize = 8192;

    struct HostedInstance
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::AudioBuffer<float> buffer;
        // Incremented on the audio thread that owns the instance and read by the test only after
        // all threads have joined.
        std::atomic<int> corruptedBlocks { 0 };
    };

    /** One of the host's audio threads: runs its share of the instances in turn, every block a
        different length, until stopped. */
    class HostAudioThread
    {
    public:
        // The thread member is declared last, so it starts only after instances, maxBlock, random
        // and both atomics are initialised; run() reads all of them.
        HostAudioThread (std::vector<HostedInstance*> instancesToRun, int maxSamples, juce::int64 seed)
            : instances (std::move (instancesToRun)), maxBlock (maxSamples), random (seed), thread ([this] { run(); })
        {
        }

        ~HostAudioThread()
        {
            // The loop checks this only between rounds, so a thread may finish one more round of
            // all its instances before join returns.
            stopRequested = true;
            thread.join();
        }

        // Counts completed rounds, each one block for every instance the thread owns.
        int blocksProcessed() const  { return blocks.load(); }

    private:
        void run()
        {
            juce::MidiBuffer midi;

            while (! stopRequested)
            {
                for (auto* instance : instances)
                {
                    auto& buffer = instance->buffer;
                    // Ranges from 1 to maxBlock, for example 1 to 8192, and is never zero.
                    const auto numSamples = 1 + random.nextInt (maxBlock);
                    // With avoidReallocating set, resizing within the 8192 samples allocated up
                    // front reuses that memory instead of allocating on the audio thread.
                    buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);

                    // Samples up to ±1.5 sit above full scale, so the plug-in has peaks to act on.
                    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                        for (int i = 0; i < numSamples; ++i)
                            buffer.setSample (channel, i, 1.5f * (2.0f * random.nextFloat() - 1.0f));

                    instance->plugin->processBlock (buffer, midi);

                    // A block counts once, however many of its samples are bad.
                    if (! allSamplesFinite (buffer))
                        ++instance->corruptedBlocks;
                }

                ++blocks;
            }
        }

        std::vector<HostedInstance*> instances;
        const int maxBlock;
        juce::Random random;
        std::atomic<bool> stopRequested { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    // Runs on the test's thread while an audio thread may be inside processBlock of the same
    // plug-in: one draw in eight toggles bypass, one in eight reloads state, and six in eight move
    // a parameter.
    void automateSomething (HostedInstance& instance, juce::Random& random)
    {
        auto& plugin = *instance.plugin;
        const auto& parameters = plugin.getParameters();

        switch (random.nextInt (8))
        {
            case 0:
                plugin.getBypassParameter()->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
                break;

            case 1:
            {
                juce::MemoryBlock saved;
                plugin.getStateInformation (saved);
                plugin.setStateInformation (saved.getData(), (int) saved.getSize());

                // Lengths run from 0 to 2047 bytes, so an empty state is among the inputs.
                juce::MemoryBlock garbage ((size_t) random.nextInt (2048));

                for (size_t i = 0; i < garbage.getSize(); ++i)
                    garbage[i] = (char) random.nextInt (256);

                plugin.setStateInformation (garbage.getData(), (int) garbage.getSize());
                break;
            }

            default:
            {
                auto* parameter = parameters[random.nextInt (parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
                break;
            }
        }
    }
}

class HostStress : public testing::TestWithParam<juce::File>
{
};

TEST_P (HostStress, SixteenInstancesSurviveAutomationStateAndRateChangesWhilePlaying)
{
    constexpr double sampleRates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    constexpr int playTimeMs = 400;
    using Set = juce::AudioChannelSet;

    // LV2's audio ports are fixed at two in and two out; VST3 hosts also play mono and 5.1 tracks through it.
    const auto inputLayouts = GetParam().hasFileExtension ("lv2") ? std::vector<Set> { Set::stereo() }
                                                                  : std::vector<Set> { Set::stereo(), Set::mono(), Set::create5point1() };

    // Held by pointer because the atomic member makes HostedInstance immovable, and the audio
    // threads keep raw pointers that must stay valid.
    std::vector<std::unique_ptr<HostedInstance>> instances;

    for (int i = 0; i < numInstances; ++i)
    {
        auto instance = std::make_unique<HostedInstance>();
        instance->plugin = BundleHost::loadBundle (44100.0, 512, GetParam());
        ASSERT_NE (instance->plugin, nullptr) << "instance " << i << " did not load";
        // With three layouts, instances 0, 3, 6 and so on are stereo, 1, 4, 7 mono, and 2, 5, 8
        // are 5.1.
        const auto& inputLayout = inputLayouts[(size_t) i % inputLayouts.size()];
        ASSERT_TRUE (instance->plugin->setBusesLayout (BundleHost::layoutOf (inputLayout, Set::stereo())));
        // processBlock works in place, so the buffer needs the wider side: a 5.1 input into stereo
        // output needs 6 channels.
        const auto numChannels = std::max (instance->plugin->getTotalNumInputChannels(),
                                           instance->plugin->getTotalNumOutputChannels());
        instance->buffer.setSize (numChannels, maxBlockSize);
        instances.push_back (std::move (instance));
    }

    juce::Random random (2024);
    int totalBlocks = 0;

    for (const auto sampleRate : sampleRates)
    {
        SCOPED_TRACE (juce::String (sampleRate) + " Hz");

        // Every instance is prepared before any audio thread starts at this rate.
        for (auto& instance : instances)
            instance->plugin->prepareToPlay (sampleRate, maxBlockSize);

        {
            // Leaving this scope destroys the threads, which stops and joins them before
            // releaseResources runs below.
            std::vector<std::unique_ptr<HostAudioThread>> audioThreads;

            for (int t = 0; t < numAudioThreads; ++t)
            {
                std::vector<HostedInstance*> share;

                for (int i = t; i < numInstances; i += numAudioThreads)
                    share.push_back (instances[(size_t) i].get());

                // Seeds come from the test's own generator, so each thread draws a different block
                // sequence.
                audioThreads.push_back (std::make_unique<HostAudioThread> (share, maxBlockSize, random.nextInt64()));
            }

            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) playTimeMs;

            while (juce::Time::getMillisecondCounter() < end)
            {
                automateSomething (*instances[(size_t) random.nextInt (numInstances)], random);
                // The pause keeps automation to roughly ten thousand calls a second at most.
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }

            for (auto& audioThread : audioThreads)
                totalBlocks += audioThread->blocksProcessed();
        }

        for (auto& instance : instances)
            instance->plugin->releaseResources();
    }

    for (int i = 0; i < numInstances; ++i)
        EXPECT_EQ (instances[(size_t) i]->corruptedBlocks.load(), 0) << "instance " << i << " turned finite input into NaN or infinity";

    // Proves the audio threads actually processed audio, so a zero corruption count means
    // something.
    EXPECT_GT (totalBlocks, 0);
    std::cout << "[ stress   ] " << BundleHost::nameOf (GetParam()) << ": " << numInstances << " instances, "
              << std::size (sampleRates) << " sample rates, " << totalBlocks << " rounds of blocks\n";
}

// One test per built bundle, each named by its format.
INSTANTIATE_TEST_SUITE_P (EveryFormat, HostStress, testing::ValuesIn (BundleHost::builtBundles), BundleHost::formatNameOfParam);

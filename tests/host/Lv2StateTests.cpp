// Saves and restores the built Ceilora.lv2's settings through JUCE's LV2 hosting, as an LV2 host
// does with a project: the host keeps the plug-in's state (its own chunk, as a state property,
// beside the host's port values) and gives it back to a new instance.

#include "AudioChecks.h"
#include "BundleHost.h"

namespace
{
    using namespace BundleHost;

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;

    /** A prepared instance of the LV2 bundle. */
    std::unique_ptr<juce::AudioPluginInstance> loadPrepared()
    {
        auto instance = loadBundle (sampleRate, blockSize, lv2Bundle);

        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);

        return instance;
    }

    /** A run of no samples: LV2 carries the host's parameter changes to the plug-in, and the
        plug-in's own changes (a restored state, a preset) back through its output port, only
        when the host runs it. */
    void hearFromThePlugin (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> noSamples (2, 0);
        juce::MidiBuffer midi;
        instance.processBlock (noSamples, midi);
    }

    std::map<juce::String, float> ownValues (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, float> values;

        for (const auto& [name, parameter] : ownParameters (instance))
            values[name] = parameter->getValue();

        return values;
    }

    void setRandomValues (juce::AudioPluginInstance& instance, juce::Random& random)
    {
        for (const auto& [name, parameter] : ownParameters (instance))
            parameter->setValueNotifyingHost (parameter->getNumSteps() == 2 ? (random.nextBool() ? 1.0f : 0.0f) : random.nextFloat());
    }

    // Half a step of each parameter's normalised range: the plug-in snaps a host's value to its
    // parameter's step, which an LV2 host does not know.
    const std::map<juce::String, float> halfSteps {
        { "Threshold (dBFS)", 1.0e-6f }, { "LookAhead (ms)", 0.5f * 0.01f / 10.0f }, { "Release (ms)", 0.5f * 0.01f / 195.0f },
        { "Output Trim (dB)", 0.5f * 0.01f / 48.0f }, { "SoftClip (0..1)", 0.5f * 0.001f }, { "Bypass", 0.0f },
    };
}

TEST (Lv2State, ANewInstanceGivenTheSavedStateHasEverySetting)
{
    for (const auto seed : { 1, 2, 3, 4, 5 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto original = loadPrepared();
        auto reopened = loadPrepared();
        ASSERT_NE (original, nullptr);
        ASSERT_NE (reopened, nullptr);

        juce::Random random (seed);
        setRandomValues (*original, random);
        const auto hostBypass = random.nextBool() ? 1.0f : 0.0f;
        original->getBypassParameter()->setValueNotifyingHost (hostBypass);
        hearFromThePlugin (*original);
        const auto saved = ownValues (*original);

        juce::MemoryBlock state;
        original->getStateInformation (state);
        reopened->setStateInformation (state.getData(), (int) state.getSize());
        hearFromThePlugin (*reopened);

        for (const auto& [name, value] : ownValues (*reopened))
            EXPECT_NEAR (value, saved.at (name), halfSteps.at (name)) << name << ": the project reopened with another value";

        EXPECT_EQ (reopened->getBypassParameter()->getValue(), hostBypass) << "the host's bypass (the enabled port) came back changed";
    }
}

TEST (Lv2State, ANewInstanceGivenTheSavedStateSoundsIdentical)
{
    auto original = loadPrepared();
    auto reopened = loadPrepared();
    ASSERT_NE (original, nullptr);
    ASSERT_NE (reopened, nullptr);

    juce::Random random (2024);
    setRandomValues (*original, random);
    ownParameters (*original).at ("Bypass")->setValueNotifyingHost (0.0f);
    hearFromThePlugin (*original);

    juce::MemoryBlock state;
    original->getStateInformation (state);
    reopened->setStateInformation (state.getData(), (int) state.getSize());

    // Restarted at the same rate, as a host reopening a project does.
    for (auto* instance : { original.get(), reopened.get() })
        instance->prepareToPlay (sampleRate, blockSize);

    expectIdenticalAudio (renderLoudNoise (*reopened, blockSize, 40), renderLoudNoise (*original, blockSize, 40), "the reopened project");
}

// JUCE's LV2 hosting starts the plug-in anew whenever it prepares it, with only the state the
// plug-in saves; a preset picked before playback starts must survive that.
TEST (Lv2State, KeepsAPresetPickedBeforePlaybackStarts)
{
    auto instance = loadBundle (sampleRate, blockSize, lv2Bundle);
    ASSERT_NE (instance, nullptr);

    juce::StringArray presets;

    for (int index = 0; index < instance->getNumPrograms(); ++index)
        presets.add (instance->getProgramName (index));

    instance->setCurrentProgram (presets.indexOf ("Brick Wall"));
    instance->prepareToPlay (sampleRate, blockSize);
    hearFromThePlugin (*instance);

    const auto parameters = ownParameters (*instance);
    EXPECT_EQ (parameters.at ("LookAhead (ms)")->getCurrentValueAsText(), "8") << "playback started without the preset's look-ahead";
    EXPECT_EQ (parameters.at ("Release (ms)")->getCurrentValueAsText(), "40");
    EXPECT_EQ (parameters.at ("SoftClip (0..1)")->getCurrentValueAsText(), "0.05");
}

// Saves and restores the built Ceilora.vst3's settings through JUCE's VST3 hosting, as a host
// does with a project.

#include "AudioChecks.h"
#include "BundleHost.h"

namespace
{
    using namespace BundleHost;

    // After the six: the framework's host bypass, then its program parameter.
    constexpr int bypassIndex = 5, hostBypassIndex = 6, programIndex = 7;

    // The VST3 component's own chunk inside JUCE's hosted state, which wraps it with the
    // controller's in an XML document.
    juce::MemoryBlock componentChunk (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        juce::MemoryBlock chunk;

        if (xml != nullptr)
            if (auto* component = xml->getChildByName ("IComponent"))
                chunk.fromBase64Encoding (component->getAllSubText());

        return chunk;
    }

    // Gives the instance a component chunk as a host reopening a project would.
    void loadComponentChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
    {
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());

        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (hostState, data);
        instance.setStateInformation (data.getData(), (int) data.getSize());
    }

    // JUCE's VST3 layer appends a private block (the host bypass) to the plug-in's own data:
    // zeros, the block, its size and a marker. What 0.1.0 saved was that block alone.
    juce::MemoryBlock withoutPluginData (const juce::MemoryBlock& chunk)
    {
        constexpr std::string_view marker = "JUCEPrivateData";
        const auto* bytes = static_cast<const char*> (chunk.getData());
        const auto size = chunk.getSize();

        if (size < marker.size() + 16 || std::string_view (bytes + size - marker.size(), marker.size()) != marker)
            return {};

        juce::int64 privateSize = 0;
        std::memcpy (&privateSize, bytes + size - marker.size() - sizeof (juce::int64), sizeof (juce::int64));
        const auto pluginDataSize = size - marker.size() - 2 * sizeof (juce::int64) - (size_t) privateSize;
        return { bytes + pluginDataSize, size - pluginDataSize };
    }

    std::vector<float> hostValues (juce::AudioPluginInstance& instance)
    {
        std::vector<float> values;

        for (auto* parameter : instance.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    // Random values on every parameter but the program, which would apply a preset over them.
    void setRandomValues (juce::AudioPluginInstance& instance, juce::Random& random)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getParameterIndex() != programIndex)
                parameter->setValueNotifyingHost (random.nextFloat());
    }

    // Half a step of each parameter's normalised range: the plug-in snaps a host's value to its
    // parameter's step, which the host does not know (VST3 shows it only for discrete ones).
    // Threshold is continuous, and the switches and the program must come back exactly.
    constexpr float halfSteps[] { 1.0e-6f, 0.5f * 0.01f / 10.0f, 0.5f * 0.01f / 195.0f, 0.5f * 0.01f / 48.0f, 0.5f * 0.001f,
                                  0.0f, 0.0f, 0.0f };

    void expectRestored (juce::AudioPluginInstance& instance, const std::vector<float>& saved)
    {
        const auto& parameters = instance.getParameters();

        for (int index = 0; index < parameters.size(); ++index)
        {
            auto& parameter = *parameters[index];
            const auto restored = parameter.getValue();
            SCOPED_TRACE (parameter.getName (100).toStdString() + " (parameter " + std::to_string (index) + ")");

            if (index == bypassIndex || index == hostBypassIndex)
                EXPECT_EQ (restored, saved[(size_t) index] >= 0.5f ? 1.0f : 0.0f) << "the switch reads between on and off";
            else
                EXPECT_NEAR (restored, saved[(size_t) index], halfSteps[index]) << "the project reopened with another value";
        }
    }

    juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int numBlocks)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        auto output = renderLoudNoise (instance, blockSize, numBlocks);
        instance.releaseResources();
        return output;
    }
}

TEST (Vst3State, RestoresEveryParameterOverRandomValuesTheHostSet)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    for (const auto seed : { 1, 2, 3, 4, 5, 6, 7, 8 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        juce::Random random (seed);

        setRandomValues (*instance, random);
        const auto saved = hostValues (*instance);
        const auto state = componentChunk (*instance);

        // Both switches left between 0 and 1 on the side they were saved on, as a host may leave
        // them: already reading as saved, they must still come back to exactly on or off.
        setRandomValues (*instance, random);

        for (const auto switchIndex : { bypassIndex, hostBypassIndex })
            instance->getParameters()[switchIndex]->setValueNotifyingHost (saved[(size_t) switchIndex] >= 0.5f ? 0.64f : 0.36f);

        loadComponentChunk (*instance, state);
        expectRestored (*instance, saved);
    }
}

TEST (Vst3State, BringsBackAnEditedPresetWithoutApplyingItAgain)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    auto& parameters = instance->getParameters();

    instance->setCurrentProgram (2);
    parameters[0]->setValueNotifyingHost (0.25f);  // threshold -18 dBFS, not the preset's -3
    parameters[2]->setValueNotifyingHost (0.9f);   // release 180.5 ms, not the preset's 25
    const auto saved = hostValues (*instance);
    const auto state = componentChunk (*instance);

    instance->setCurrentProgram (4);
    loadComponentChunk (*instance, state);

    EXPECT_EQ (instance->getCurrentProgram(), 2) << "the project forgot which preset it was built on";
    expectRestored (*instance, saved);
    EXPECT_EQ (parameters[0]->getValue(), 0.25f) << "the preset was applied over the saved edits";
}

TEST (Vst3State, AFreshInstanceGivenTheStateRendersIdentically)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 256;

    auto original = loadBundle (sampleRate, blockSize);
    auto reopened = loadBundle (sampleRate, blockSize);
    ASSERT_NE (original, nullptr);
    ASSERT_NE (reopened, nullptr);

    juce::Random random (2024);
    setRandomValues (*original, random);
    original->getParameters()[bypassIndex]->setValueNotifyingHost (0.0f);
    original->getParameters()[hostBypassIndex]->setValueNotifyingHost (0.0f);

    loadComponentChunk (*reopened, componentChunk (*original));

    const auto expected = render (*original, sampleRate, blockSize, 40);
    const auto actual = render (*reopened, sampleRate, blockSize, 40);
    expectIdenticalAudio (actual, expected, "the reopened project");
}

TEST (Vst3State, KeepsTheDefaultsWhenGivenA010ProjectsEmptyState)
{
    auto edited = loadBundle();
    ASSERT_NE (edited, nullptr);
    edited->setCurrentProgram (3);
    edited->getParameters()[0]->setValueNotifyingHost (0.1f);
    const auto oldChunk = withoutPluginData (componentChunk (*edited));
    ASSERT_GT (oldChunk.getSize(), 0u) << "the framework's private block was not found";

    auto fresh = loadBundle();
    ASSERT_NE (fresh, nullptr);
    const auto defaults = hostValues (*fresh);

    loadComponentChunk (*fresh, oldChunk);

    EXPECT_EQ (hostValues (*fresh), defaults) << "an old project's empty state changed the settings";
    EXPECT_EQ (fresh->getCurrentProgram(), 0);
}

TEST (Vst3State, IgnoresChunksItCannotRead)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    instance->setCurrentProgram (1);
    instance->getParameters()[3]->setValueNotifyingHost (0.8f);
    const auto good = componentChunk (*instance);

    // Once restored, the host shows the values as the plug-in holds them, snapped to their steps.
    loadComponentChunk (*instance, good);
    const auto settings = hostValues (*instance);

    juce::Random random (99);
    const auto randomBytes = [&random] (size_t size)
    {
        juce::MemoryBlock bytes (size);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        return bytes;
    };

    const auto xmlChunk = [] (const juce::String& xml)
    {
        juce::MemoryBlock chunk;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), chunk);
        return chunk;
    };

    // A valid header whose text is not UTF-8.
    auto notText = xmlChunk ("<PARAMS stateFormat=\"1\"/>");
    static_cast<char*> (notText.getData())[10] = (char) 0xc3;

    struct Case
    {
        const char* what;
        juce::MemoryBlock chunk;
    };

    const Case cases[] {
        { "random bytes", randomBytes (257) },
        { "a truncated chunk", { good.getData(), good.getSize() / 2 } },
        { "the header alone", { good.getData(), 8 } },
        { "text that is not UTF-8", notText },
        { "XML of another type", xmlChunk ("<OTHER stateFormat=\"1\"><PARAM id=\"threshold\" value=\"-12\"/></OTHER>") },
        { "another plug-in's parameters", xmlChunk ("<PARAMS><PARAM id=\"threshold\" value=\"-12\"/></PARAMS>") },
        { "16 MiB of random bytes", randomBytes (16 << 20) },
    };

    for (const auto& [what, chunk] : cases)
    {
        SCOPED_TRACE (what);
        loadComponentChunk (*instance, chunk);
        EXPECT_EQ (hostValues (*instance), settings) << "loading " << what << " changed the settings";
        EXPECT_EQ (instance->getCurrentProgram(), 1);
    }
}

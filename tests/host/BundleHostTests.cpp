// Loads the built Ceilora.vst3 and Ceilora.lv2 through JUCE's hosting of each format, exactly as
// a host would. Where the formats show the same plug-in differently, each case says how.

#include "BundleHost.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
    using namespace BundleHost;

    juce::String programListName (juce::AudioPluginInstance& instance)
    {
        struct ProgramListReader : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
                auto* component = client.getIComponentPtr();

                if (component == nullptr
                    || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &unitInfo) != Steinberg::kResultOk)
                    return;

                Steinberg::Vst::ProgramListInfo info {};

                if (unitInfo->getProgramListCount() == 1 && unitInfo->getProgramListInfo (0, info) == Steinberg::kResultOk)
                {
                    name = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.name));
                    programCount = info.programCount;
                }

                unitInfo->release();
            }

            juce::String name;
            int programCount = 0;
        };

        ProgramListReader reader;
        instance.getExtensions (reader);
        return reader.name + " (" + juce::String (reader.programCount) + ")";
    }

    struct ExpectedParameter
    {
        const char* name;
        const char* defaultText;  // null: not checked
    };

    /** What a host of the format sees of Ceilora. */
    struct Format
    {
        juce::File bundle;
        const char* formatName;
        const char* category;
        const char* version;                         // JUCE's LV2 hosting reads none
        std::vector<ExpectedParameter> parameters;   // in the host's order
        int hostBypassIndex;
        std::vector<const char*> programs;           // in the host's order, when it has one
        const char* programList;                     // null: the format has no program lists
        bool acceptsMonoInput;                       // LV2's audio ports are fixed
    };

    const Format formats[] {
        { vst3Bundle, "VST3", "Fx", "0.1.0",
          { { "Threshold (dBFS)", "-0.1000004" }, { "LookAhead (ms)", "3.00" }, { "Release (ms)", "50.00" },
            { "Output Trim (dB)", "0.00" }, { "SoftClip (0..1)", "0.150" }, { "Bypass", "Off" },
            { "Bypass", "Off" }, { "Program", "Init" } },
          6,
          { "Init", "Transparent", "Aggressive", "Soft Touch", "Brick Wall" },
          "Factory Presets (5)",
          true },
        // The host bypass is the lv2:enabled port; the five control ports follow in port order,
        // then the bypass property, with the host's own value texts, since LV2 carries no
        // value-to-text function.
        { lv2Bundle, "LV2", "Plugin", "",
          { { "Bypass", "Off" }, { "Threshold (dBFS)", "-0.1" }, { "LookAhead (ms)", "3" }, { "Release (ms)", "50" },
            { "Output Trim (dB)", "0" }, { "SoftClip (0..1)", "0.15" }, { "Bypass", "Off" } },
          0,
          {},
          nullptr,
          false },
    };

    void PrintTo (const Format& format, std::ostream* stream)  { *stream << format.formatName; }

    class BundleHostTest : public testing::TestWithParam<Format>
    {
    };

    std::string formatName (const testing::TestParamInfo<Format>& info)
    {
        return info.param.formatName;
    }

    juce::AudioBuffer<float> noiseBlock (juce::Random& random, int numSamples, float amplitude)
    {
        juce::AudioBuffer<float> block (2, numSamples);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        return block;
    }
}

TEST_P (BundleHostTest, DescribesTheBundleAsPelmarsCeiloraEffect)
{
    const auto& format = GetParam();
    ASSERT_TRUE (format.bundle.isDirectory()) << format.bundle.getFullPathName();
    const auto description = describeBundle (format.bundle);
    ASSERT_NE (description, nullptr);

    EXPECT_EQ (description->name, "Ceilora");
    EXPECT_EQ (description->manufacturerName, "Pelmar");
    EXPECT_EQ (description->version, format.version);
    EXPECT_EQ (description->category, format.category);
    EXPECT_EQ (description->pluginFormatName, format.formatName);
    EXPECT_FALSE (description->isInstrument);

    // A VST3 scan reads the bundle's moduleinfo.json, which has no channel counts; the host
    // learns them once it has loaded the plug-in.
    auto instance = loadBundle (44100.0, 512, format.bundle);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getPluginDescription().numInputChannels, 2);
    EXPECT_EQ (instance->getPluginDescription().numOutputChannels, 2);
}

TEST_P (BundleHostTest, SeesTheSixParametersAndTheFormatsHostBypass)
{
    const auto& format = GetParam();
    auto instance = loadBundle (44100.0, 512, format.bundle);
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) format.parameters.size());

    for (int index = 0; index < parameters.size(); ++index)
    {
        SCOPED_TRACE ("parameter " + std::to_string (index));
        const auto& expected = format.parameters[(size_t) index];
        EXPECT_EQ (parameters[index]->getName (100), expected.name);
        EXPECT_EQ (parameters[index]->getCurrentValueAsText(), expected.defaultText);
        EXPECT_TRUE (parameters[index]->isAutomatable() || juce::String (expected.name) == "Program");
    }

    EXPECT_EQ (instance->getBypassParameter(), parameters[format.hostBypassIndex]) << "the host's bypass is not the format's own";
    EXPECT_EQ (ownParameters (*instance).size(), 6u);
}

TEST_P (BundleHostTest, OffersTheFactoryPresetsAndAppliesThem)
{
    const auto& format = GetParam();
    auto instance = loadBundle (44100.0, 512, format.bundle);
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 5);

    juce::StringArray names;

    for (int index = 0; index < 5; ++index)
        names.add (instance->getProgramName (index));

    if (! format.programs.empty())
        EXPECT_EQ (names, juce::StringArray (format.programs.data(), (int) format.programs.size()));

    auto sortedNames = names;
    sortedNames.sort (false);
    EXPECT_EQ (sortedNames.joinIntoString (", "), "Aggressive, Brick Wall, Init, Soft Touch, Transparent");

    if (format.programList != nullptr)
        EXPECT_EQ (programListName (*instance), format.programList);

    // A preset picked while the session plays reaches the plug-in, and the host hears back about
    // its settings.
    instance->prepareToPlay (44100.0, 512);
    instance->setCurrentProgram (names.indexOf ("Brick Wall"));
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    instance->processBlock (silence, midi);

    const auto parameters = ownParameters (*instance);
    const std::pair<const char*, float> brickWall[] { { "Threshold (dBFS)", -0.1f }, { "LookAhead (ms)", 8.0f },
                                                      { "Release (ms)", 40.0f }, { "Output Trim (dB)", 0.0f },
                                                      { "SoftClip (0..1)", 0.05f } };

    for (const auto& [name, value] : brickWall)
        EXPECT_NEAR (parameters.at (name)->getCurrentValueAsText().getFloatValue(), value, 1.0e-4f) << name;

    instance->releaseResources();
}

TEST_P (BundleHostTest, NegotiatesOnlyLayoutsWithAStereoOutputAndReportsNoLatency)
{
    const auto& format = GetParam();
    auto instance = loadBundle (44100.0, 512, format.bundle);
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* description;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    const Case cases[] {
        { "stereo to stereo", layoutOf (Set::stereo(), Set::stereo()),         true },
        { "mono to stereo",   layoutOf (Set::mono(), Set::stereo()),           format.acceptsMonoInput },
        { "stereo to mono",   layoutOf (Set::stereo(), Set::mono()),           false },
        { "stereo to 5.1",    layoutOf (Set::stereo(), Set::create5point1()),  false },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        EXPECT_EQ (instance->checkBusesLayoutSupported (testCase.layout), testCase.accepted);
    }

    instance->prepareToPlay (48000.0, 256);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    instance->releaseResources();
}

TEST_P (BundleHostTest, ProcessesAudioExactlyAsTheProcessorDoesInProcess)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;

    auto hosted = loadBundle (sampleRate, blockSize, GetParam().bundle);
    ASSERT_NE (hosted, nullptr);
    std::unique_ptr<juce::AudioProcessor> local (createPluginFilter());

    // Prepared before the settings, as in a host's running session: JUCE's LV2 hosting starts the
    // plug-in anew whenever it is prepared, with the control port values it last ran with.
    hosted->prepareToPlay (sampleRate, blockSize);

    // Heavy limiting with a fractional look-ahead, set through each side's own parameter interface.
    const std::pair<int, float> settings[] { { 0, 0.75f }, { 1, 0.37f }, { 2, 0.1f }, { 4, 0.6f } };
    const auto hostedParameters = ownParameters (*hosted);

    for (const auto& [index, normalised] : settings)
    {
        auto* localParameter = local->getParameters()[index];
        hostedParameters.at (localParameter->getName (100))->setValue (normalised);
        localParameter->setValueNotifyingHost (normalised);
    }

    local->setRateAndBufferSizeDetails (sampleRate, blockSize);
    local->prepareToPlay (sampleRate, blockSize);

    juce::Random random (1234);
    juce::MidiBuffer midi;

    for (int block = 0; block < 40; ++block)
    {
        const auto input = noiseBlock (random, blockSize, block < 20 ? 1.4f : 0.2f);
        auto hostedBuffer = input;
        auto localBuffer = input;

        hosted->processBlock (hostedBuffer, midi);
        local->processBlock (localBuffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (hostedBuffer.getSample (channel, i), localBuffer.getSample (channel, i))
                    << "block " << block << ", channel " << channel << ", sample " << i;
    }

    hosted->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, BundleHostTest, testing::ValuesIn (formats), formatName);

// LV2's audio ports are fixed at two in and two out, so only the VST3 bundle takes a mono track.
TEST (Vst3Host, PlaysAMonoTrackOnBothSpeakers)
{
    auto hosted = loadBundle (48000.0, 512);
    ASSERT_NE (hosted, nullptr);
    ASSERT_TRUE (hosted->setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    hosted->prepareToPlay (48000.0, 512);

    juce::Random random (5);
    auto buffer = noiseBlock (random, 512, 1.2f);  // the right channel holds what the host left there
    juce::MidiBuffer midi;
    hosted->processBlock (buffer, midi);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << "sample " << i << " of a mono track differs between left and right";

    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.1f);
    hosted->releaseResources();
}

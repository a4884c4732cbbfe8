/*
 * Checks what the processor shows a host rather than its audio. That covers the six parameters
 * with their ranges, default text and IDs; the name, buses and accepted layouts; a mono input
 * played on both sides; state saved and restored as XML; and the five factory programs. Each test
 * builds its own processor, so no test depends on another's state. makeLayout and valueOf only
 * shorten the setup. NotificationCounter records how often each parameter index is announced to
 * listeners, and the last test uses it to show that a program change reports every parameter.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Builds a BusesLayout from lists of channel sets; an empty list leaves that side with no bus
    // at all.
    juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<juce::AudioChannelSet> inputs,
                                                  std::initializer_list<juce::AudioChannelSet> outputs)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (inputs);
        layout.outputBuses.addArray (outputs);
        return layout;
    }

    // Returns the raw value in the parameter's own units, such as milliseconds or dB, not the
    // normalised 0 to 1 value.
    float valueOf (CeiloraAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    /** Counts the host notifications each parameter sends. */
    struct NotificationCounter : juce::AudioProcessorListener
    {
        // Counts are keyed by parameter index; a missing key means that parameter was never
        // announced.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override  { ++changesPerParameter[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, int> changesPerParameter;
    };
}

// The five float parameters come first, in this order, followed by bypass as a bool at index 5.
TEST (Processor, PublishesSixParametersInOrderWithTheirRangesAndDefaultText)
{
    struct Case
    {
        const char* id;
        const char* name;
        float minimum, maximum, interval, defaultValue;
        const char* defaultText;
    };

    // Default texts show as many decimals as the step has: 0.01 gives two and 0.001 gives three.
    // Threshold has no step, so its text shows the float nearest −0.1 without rounding.
    const Case cases[] {
        { "threshold", "Threshold (dBFS)", -24.0f,   0.0f, 0.0f,   -0.1f,  "-0.1000004" },
        { "lookahead", "LookAhead (ms)",     0.0f,  10.0f, 0.01f,   3.0f,  "3.00" },
        { "release",   "Release (ms)",       5.0f, 200.0f, 0.01f,  50.0f,  "50.00" },
        { "trim",      "Output Trim (dB)", -24.0f,  24.0f, 0.01f,   0.0f,  "0.00" },
        { "soft",      "SoftClip (0..1)",    0.0f,   1.0f, 0.001f,  0.15f, "0.150" },
    };

    CeiloraAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 6);

    for (int index = 0; index < 5; ++index)
    {
        const auto& expected = cases[index];
        SCOPED_TRACE (expected.id);

        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_EQ (parameter->range.start, expected.minimum);
        EXPECT_EQ (parameter->range.end, expected.maximum);
        EXPECT_EQ (parameter->range.interval, expected.interval);
        EXPECT_EQ (parameter->range.skew, 1.0f);
        EXPECT_FALSE (parameter->range.symmetricSkew);
        EXPECT_FLOAT_EQ (parameter->get(), expected.defaultValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (parameters[5]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_FALSE (bypass->get());
    // Bypass is an ordinary parameter; the processor does not report it as the host's bypass
    // parameter.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    // IDs are matched exactly, case included, so Threshold and ceiling name nothing.
    EXPECT_EQ (processor.parameters.getParameter ("Threshold"), nullptr);
    EXPECT_EQ (processor.parameters.getParameter ("ceiling"), nullptr);
    // The state tree's type is PARAMS, which is also the tag the saved XML must carry.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMS");
}

TEST (Processor, AnswersTheHostsQuestionsLikeAPlainStereoEffect)
{
    // Expects zero tail and zero reported latency, no MIDI either way, an editor and float-only
    // processing. It also expects one stereo bus named In and one named Out, both enabled.
    CeiloraAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Ceilora");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "In");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Out");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
}

// Any input is accepted, including none, 5.1 or a disabled bus, as long as the single output bus
// is stereo.
TEST (Processor, AcceptsExactlyTheLayoutsWithAStereoMainOutput)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* description;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    const Case cases[] {
        { "stereo in, stereo out",    makeLayout ({ Set::stereo() },           { Set::stereo() }),           true },
        { "mono in, stereo out",      makeLayout ({ Set::mono() },             { Set::stereo() }),           true },
        { "disabled in, stereo out",  makeLayout ({ Set::disabled() },         { Set::stereo() }),           true },
        { "5.1 in, stereo out",       makeLayout ({ Set::create5point1() },    { Set::stereo() }),           true },
        { "no input bus, stereo out", makeLayout ({},                          { Set::stereo() }),           true },
        { "stereo in, mono out",      makeLayout ({ Set::stereo() },           { Set::mono() }),             false },
        { "stereo in, 5.1 out",       makeLayout ({ Set::stereo() },           { Set::create5point1() }),    false },
        { "stereo in, disabled out",  makeLayout ({ Set::stereo() },           { Set::disabled() }),         false },
        { "no output bus",            makeLayout ({ Set::stereo() },           {}),                          false },
    };

    const CeiloraAudioProcessor processor;

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        EXPECT_EQ (processor.isBusesLayoutSupported (testCase.layout), testCase.accepted);
    }
}

TEST (Processor, PlaysAMonoInputOnBothOutputChannels)
{
    // Two processors get the same 1.5 amplitude sine: one as two equal stereo channels, the other
    // as a mono input whose right channel is zero.
    CeiloraAudioProcessor stereo, mono;
    ASSERT_TRUE (mono.setBusesLayout (makeLayout ({ juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::stereo() })));

    juce::AudioBuffer<float> stereoBuffer (2, 1024), monoBuffer (2, 1024);
    monoBuffer.clear();

    for (int i = 0; i < 1024; ++i)
    {
        const auto sample = 1.5f * std::sin (0.03f * (float) i);
        stereoBuffer.setSample (0, i, sample);
        stereoBuffer.setSample (1, i, sample);
        monoBuffer.setSample (0, i, sample);  // the right channel arrives empty, as hosts give it
    }

    juce::MidiBuffer midi;

    for (auto* processor : { &stereo, &mono })
        processor->prepareToPlay (48000.0, 1024);

    stereo.processBlock (stereoBuffer, midi);
    mono.processBlock (monoBuffer, midi);

    // Every output sample must equal the stereo one, so the mono processor has to fill the empty
    // right channel from the left before limiting.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (monoBuffer.getSample (channel, i), stereoBuffer.getSample (channel, i))
                << "a mono track did not come out as the same signal on " << (channel == 0 ? "left" : "right");

    // The right channel is filled before metering, so the input meter reads the copied signal
    // there as well.
    EXPECT_EQ (mono.inputMeterSource.peakLevel (1), mono.inputMeterSource.peakLevel (0)) << "the input meter showed a dead right channel";
}

TEST (ProcessorState, SavesThePlainValuesAndTheProgramAsVersionedXml)
{
    CeiloraAudioProcessor processor;
    // Program 3, Soft Touch, sets −2, 4, 100, 1 and 0.6. Release is then moved to 120, and the
    // saved XML still names program 3.
    processor.setCurrentProgram (3);
    auto& release = *processor.parameters.getParameter ("release");
    release.setValueNotifyingHost (release.convertTo0to1 (120.0f));

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    // A null result means the chunk could not be read back as XML in JUCE's binary wrapping.
    ASSERT_NE (xml, nullptr) << "the saved settings are not XML";

    EXPECT_EQ (xml->getTagName(), "PARAMS");
    // The format number and the program index are stored as attributes of the root element.
    EXPECT_EQ (xml->getIntAttribute ("stateFormat"), 1);
    EXPECT_EQ (xml->getIntAttribute ("program", -1), 3);

    // Values are saved plain, in each parameter's units, as one PARAM child per ID.
    const std::pair<const char*, double> expected[] { { "threshold", -2.0 }, { "lookahead", 4.0 }, { "release", 120.0 },
                                                      { "trim", 1.0 },       { "soft", 0.6 },      { "bypass", 0.0 } };

    for (const auto& [id, value] : expected)
    {
        SCOPED_TRACE (id);
        const auto* saved = xml->getChildByAttribute ("id", id);
        ASSERT_NE (saved, nullptr) << "the setting was not saved";
        EXPECT_NEAR (saved->getDoubleAttribute ("value"), value, 1.0e-6);
    }
}

TEST (ProcessorState, RestoresWhatItCanReadAndKeepsTheRest)
{
    struct Expected
    {
        float threshold, lookahead, release, trim, soft, bypass;
        int program;
    };

    // Each case starts from "Transparent" applied: -1, 5, 80, 0.5, 0.1, off.
    constexpr Expected transparent { -1.0f, 5.0f, 80.0f, 0.5f, 0.1f, 0.0f, 1 };

    struct Case
    {
        const char* what;
        const char* xml;
        Expected expected;
    };

    // The later-format case shows that unknown attributes, IDs and elements are skipped, and that
    // restoring program 4 sets only the index, not that program's values. Out-of-range numbers are
    // clamped into each range, a bypass of 7 counts as on, and a program index past the list keeps
    // 1. Words, empty text, nan, an overflowing 1e999, a missing value, true, and a fractional
    // program are all ignored.
    const Case cases[] {
        { "a whole state",
          R"(<PARAMS stateFormat="1" program="2"><PARAM id="threshold" value="-6"/><PARAM id="lookahead" value="1.5"/>
             <PARAM id="release" value="20"/><PARAM id="trim" value="-3"/><PARAM id="soft" value="0.9"/><PARAM id="bypass" value="1"/></PARAMS>)",
          { -6.0f, 1.5f, 20.0f, -3.0f, 0.9f, 1.0f, 2 } },
        { "a later format with more in it",
          R"(<PARAMS stateFormat="2" program="4" colour="red"><PARAM id="threshold" value="-6" unit="dB"/>
             <PARAM id="ceiling" value="-1"/><SIDECHAIN enabled="1"/></PARAMS>)",
          { -6.0f, 5.0f, 80.0f, 0.5f, 0.1f, 0.0f, 4 } },
        { "parameters and program missing",
          R"(<PARAMS stateFormat="1"><PARAM id="release" value="150"/></PARAMS>)",
          { -1.0f, 5.0f, 150.0f, 0.5f, 0.1f, 0.0f, 1 } },
        { "values out of range",
          R"(<PARAMS stateFormat="1" program="7"><PARAM id="threshold" value="-99"/><PARAM id="lookahead" value="50"/>
             <PARAM id="release" value="1"/><PARAM id="trim" value="1e300"/><PARAM id="soft" value="-1"/><PARAM id="bypass" value="7"/></PARAMS>)",
          { -24.0f, 10.0f, 5.0f, 24.0f, 0.0f, 1.0f, 1 } },
        { "values that are not numbers",
          R"(<PARAMS stateFormat="1" program="two"><PARAM id="threshold" value="loud"/><PARAM id="lookahead" value=""/>
             <PARAM id="release" value="nan"/><PARAM id="trim" value="1e999"/><PARAM id="soft"/><PARAM id="bypass" value="true"/></PARAMS>)",
          transparent },
        { "a program between two", R"(<PARAMS stateFormat="1" program="2.5"/>)", transparent },
    };

    for (const auto& [what, text, expected] : cases)
    {
        SCOPED_TRACE (what);
        CeiloraAudioProcessor processor;
        // Applying Transparent gives every case the same known starting values.
        processor.setCurrentProgram (1);

        juce::MemoryBlock chunk;
        // Each case parses its text as XML and wraps it as a binary chunk, as a host would hand it
        // back.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String (text)), chunk);
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

        EXPECT_NEAR (valueOf (processor, "threshold"), expected.threshold, 1.0e-5f);
        EXPECT_NEAR (valueOf (processor, "lookahead"), expected.lookahead, 1.0e-5f);
        EXPECT_NEAR (valueOf (processor, "release"), expected.release, 1.0e-4f);
        EXPECT_NEAR (valueOf (processor, "trim"), expected.trim, 1.0e-5f);
        EXPECT_NEAR (valueOf (processor, "soft"), expected.soft, 1.0e-5f);
        EXPECT_EQ (valueOf (processor, "bypass"), expected.bypass);
        EXPECT_EQ (processor.getCurrentProgram(), expected.program);
    }
}

TEST (ProcessorState, ChangesNothingForAnEmptyChunk)
{
    CeiloraAudioProcessor processor;
    processor.setCurrentProgram (2);
    const auto thresholdBefore = valueOf (processor, "threshold");

    // Both a null chunk and a zero-length one are ignored, leaving the parameters and the program
    // as they were.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation ("", 0);

    EXPECT_EQ (valueOf (processor, "threshold"), thresholdBefore);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
}

TEST (FactoryPresets, ListFiveNamedProgramsAndAnswerInitOutsideThem)
{
    CeiloraAudioProcessor processor;

    // Exactly five programs exist, and a new processor starts on program 0.
    EXPECT_EQ (processor.getNumPrograms(), 5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    const std::pair<int, const char*> names[] {
        { 0, "Init" }, { 1, "Transparent" }, { 2, "Aggressive" }, { 3, "Soft Touch" }, { 4, "Brick Wall" },
        { -1, "Init" }, { 5, "Init" }, { 100, "Init" },
    };

    for (const auto& [index, name] : names)
        EXPECT_EQ (processor.getProgramName (index), name) << "program " << index;

    // Renaming a program has no effect; its name stays Transparent.
    processor.changeProgramName (1, "Renamed");
    EXPECT_EQ (processor.getProgramName (1), "Transparent");
}

TEST (FactoryPresets, ApplyTheirValuesAndSwitchBypassOff)
{
    struct Case
    {
        int program;
        float threshold, lookahead, release, trim, soft;
    };

    const Case cases[] {
        { 0, -0.1f, 3.0f,  50.0f, 0.0f, 0.15f },
        { 1, -1.0f, 5.0f,  80.0f, 0.5f, 0.1f },
        { 2, -3.0f, 2.0f,  25.0f, 2.0f, 0.35f },
        { 3, -2.0f, 4.0f, 100.0f, 1.0f, 0.6f },
        { 4, -0.1f, 8.0f,  40.0f, 0.0f, 0.05f },
    };

    CeiloraAudioProcessor processor;

    for (const auto& expected : cases)
    {
        SCOPED_TRACE ("program " + std::to_string (expected.program));
        // Bypass is switched on before each program, so the test can see every program turn it
        // off.
        processor.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);

        processor.setCurrentProgram (expected.program);

        EXPECT_EQ (processor.getCurrentProgram(), expected.program);
        EXPECT_NEAR (valueOf (processor, "threshold"), expected.threshold, 1.0e-5f);
        EXPECT_NEAR (valueOf (processor, "lookahead"), expected.lookahead, 1.0e-5f);
        EXPECT_NEAR (valueOf (processor, "release"), expected.release, 1.0e-4f);
        EXPECT_NEAR (valueOf (processor, "trim"), expected.trim, 1.0e-5f);
        EXPECT_NEAR (valueOf (processor, "soft"), expected.soft, 1.0e-6f);
        EXPECT_EQ (valueOf (processor, "bypass"), 0.0f);
    }
}

TEST (FactoryPresets, IgnoreIndicesOutsideTheListAndKeepNamingTheLastOneApplied)
{
    CeiloraAudioProcessor processor;
    processor.setCurrentProgram (1);
    processor.parameters.getParameter ("release")->setValueNotifyingHost (
        processor.parameters.getParameter ("release")->convertTo0to1 (120.0f));

    // Out-of-range indices neither apply values nor change the current program, so the edited
    // release of 120 stays.
    processor.setCurrentProgram (-1);
    processor.setCurrentProgram (5);

    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_NEAR (valueOf (processor, "release"), 120.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (processor, "threshold"), -1.0f, 1.0e-5f);
}

TEST (FactoryPresets, AnnounceEverySixValuesToTheHostEachTime)
{
    CeiloraAudioProcessor processor;
    NotificationCounter counter;
    processor.addListener (&counter);

    // Choosing the same program twice announces all six parameters, bypass included, both times,
    // even though the second choice changes no value.
    processor.setCurrentProgram (4);
    processor.setCurrentProgram (4);

    processor.removeListener (&counter);
    // Exactly six indices were announced, so nothing outside the parameter list is reported.
    ASSERT_EQ (counter.changesPerParameter.size(), 6u);

    for (const auto& [index, count] : counter.changesPerParameter)
        EXPECT_EQ (count, 2) << "parameter " << index;
}

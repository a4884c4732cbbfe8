// Ceilora.lv2 in hosts that connect only its audio and control ports and hand their block lengths in
// a layout of their own, as sound servers and audio editors do, hosted straight through its
// lv2_descriptor; the VST3 bundle, hosted through JUCE, says what the same settings must sound like.

#include "BundleHost.h"
#include "Lv2Module.h"

#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <array>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int32_t maxBlockLength = 512;

    // The bundle's port layout. The audio and atom ports and the wrapper's three control ports keep
    // the indices hosts have saved; the parameters' ports follow them.
    enum PortIndex : uint32_t
    {
        audioIn1 = 0, audioIn2, audioOut1, audioOut2,
        atomIn, atomOut,
        latency, freeWheeling, enabled,
        threshold, lookahead, release, trim, soft
    };

    constexpr size_t numParameterPorts = soft - threshold + 1;
    using Controls = std::array<float, numParameterPorts>;

    // Each port's parameter, by the name the VST3 bundle gives it.
    const char* const vst3ParameterNames[numParameterPorts] { "Threshold (dBFS)", "LookAhead (ms)", "Release (ms)",
                                                              "Output Trim (dB)", "SoftClip (0..1)" };

    const Controls defaults { -0.1f, 3.0f, 50.0f, 0.0f, 0.15f };

    /** Loud stereo noise with a few bursts, so that every setting changes what comes out. */
    juce::AudioBuffer<float> makeSignal (int numSamples)
    {
        juce::AudioBuffer<float> signal (2, numSamples);
        juce::Random random (25);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto level = (i / 3000) % 3 == 0 ? 2.5f : 0.4f;

            for (int channel = 0; channel < 2; ++channel)
                signal.setSample (channel, i, level * (2.0f * random.nextFloat() - 1.0f));
        }

        return signal;
    }

    /** A settings change at a block boundary. */
    struct Change
    {
        int atSample;
        Controls controls;
    };

    /** The VST3 bundle's output for the signal, in blocks of maxBlockLength, with each change
        applied as a host applies automation at the start of a block. */
    juce::AudioBuffer<float> renderThroughVst3 (const juce::AudioBuffer<float>& signal, const std::vector<Change>& changes)
    {
        auto instance = BundleHost::loadBundle (sampleRate, maxBlockLength, BundleHost::vst3Bundle);

        if (instance == nullptr)
            return {};

        const auto parameters = BundleHost::ownParameters (*instance);
        instance->prepareToPlay (sampleRate, maxBlockLength);

        auto output = signal;
        juce::MidiBuffer midi;
        size_t nextChange = 0;

        for (int start = 0; start < output.getNumSamples(); start += maxBlockLength)
        {
            for (; nextChange < changes.size() && changes[nextChange].atSample <= start; ++nextChange)
            {
                for (size_t port = 0; port < numParameterPorts; ++port)
                {
                    auto* parameter = parameters.at (vst3ParameterNames[port]);
                    parameter->setValue (parameter->getValueForText (juce::String (changes[nextChange].controls[port], 7)));
                }
            }

            const auto length = juce::jmin (maxBlockLength, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
            instance->processBlock (block, midi);
        }

        instance->releaseResources();
        return output;
    }

    /** The atom ports' buffers of a host that connects them: an input sequence with at most one
        patch:Set, and room for the plug-in's output. */
    struct AtomPorts
    {
        explicit AtomPorts (Lv2ModuleInstance& instanceIn)
            : instance (instanceIn)
        {
            lv2_atom_forge_init (&forge, &uridMap);
            clearInput();
        }

        void clearInput()
        {
            input.fill (0);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), sizeof (input));
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_sequence_head (&forge, &frame, 0);
            lv2_atom_forge_pop (&forge, &frame);
        }

        void setProperty (const char* propertyUri, float value)
        {
            input.fill (0);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), sizeof (input));
            LV2_Atom_Forge_Frame sequence, object;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, instance.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, instance.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, instance.map (propertyUri));
            lv2_atom_forge_key (&forge, instance.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
            lv2_atom_forge_pop (&forge, &sequence);
        }

        void prepareOutput()
        {
            output.fill (0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
            sequence->atom.size = (uint32_t) (sizeof (output) - sizeof (LV2_Atom));
            sequence->atom.type = instance.map (LV2_ATOM__Chunk);
        }

        static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri)
        {
            return static_cast<Lv2ModuleInstance*> (self)->map (uri);
        }

        Lv2ModuleInstance& instance;
        LV2_URID_Map uridMap { &instance, mapUri };
        LV2_Atom_Forge forge;
        alignas (8) std::array<uint8_t, 4096> input;
        alignas (8) std::array<uint8_t, 16384> output;
    };

    /** How a host drives Ceilora.lv2 through its descriptor. */
    struct Lv2Host
    {
        Lv2ModuleInstance::BlockLengthType blockLengthType;
        bool connectsAtomPorts;
        bool connectsWrapperControls;  // latency, freeWheeling, enabled
        const char* name;
    };

    /** Renders the signal on a fresh instance whose control ports the host sets, changing them or
        sending a patch:Set at block boundaries; an audio editor renders each time this way. */
    juce::AudioBuffer<float> renderThroughLv2 (const Lv2Host& host, const juce::AudioBuffer<float>& signal,
                                               const std::vector<Change>& changes, const Controls& controlsBeforeRun,
                                               const char* patchSetProperty = nullptr, float patchSetValue = 0.0f)
    {
        Lv2ModuleInstance instance (BundleHost::lv2Bundle.getFullPathName().toStdString(), sampleRate, maxBlockLength,
                                    host.blockLengthType);

        if (! instance.isValid())
        {
            ADD_FAILURE() << "the plug-in refused to be instantiated: " << instance.getLoggedMessages();
            return {};
        }

        auto controls = controlsBeforeRun;
        float latencyValue = -1.0f, freeWheelingValue = 0.0f, enabledValue = 1.0f;
        std::array<float, maxBlockLength> in1 {}, in2 {}, out1 {}, out2 {};
        AtomPorts atoms (instance);

        for (const auto [index, buffer] : { std::pair (audioIn1, in1.data()), std::pair (audioIn2, in2.data()),
                                            std::pair (audioOut1, out1.data()), std::pair (audioOut2, out2.data()) })
            instance.connectPort (index, buffer);

        for (size_t port = 0; port < numParameterPorts; ++port)
            instance.connectPort (threshold + (uint32_t) port, &controls[port]);

        if (host.connectsWrapperControls)
        {
            instance.connectPort (latency, &latencyValue);
            instance.connectPort (freeWheeling, &freeWheelingValue);
            instance.connectPort (enabled, &enabledValue);
        }

        if (host.connectsAtomPorts)
        {
            instance.connectPort (atomIn, atoms.input.data());
            instance.connectPort (atomOut, atoms.output.data());
        }

        auto output = signal;
        size_t nextChange = 0;

        for (int start = 0; start < output.getNumSamples(); start += maxBlockLength)
        {
            for (; nextChange < changes.size() && changes[nextChange].atSample <= start; ++nextChange)
                controls = changes[nextChange].controls;

            if (host.connectsAtomPorts)
            {
                if (start == 0 && patchSetProperty != nullptr)
                    atoms.setProperty (patchSetProperty, patchSetValue);
                else
                    atoms.clearInput();

                atoms.prepareOutput();
            }

            const auto length = juce::jmin (maxBlockLength, output.getNumSamples() - start);
            std::copy_n (output.getReadPointer (0, start), length, in1.data());
            std::copy_n (output.getReadPointer (1, start), length, in2.data());
            instance.run ((uint32_t) length);
            std::copy_n (out1.data(), length, output.getWritePointer (0, start));
            std::copy_n (out2.data(), length, output.getWritePointer (1, start));
        }

        return output;
    }

    void expectBitForBitEqual (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
    {
        ASSERT_EQ (expected.getNumSamples(), actual.getNumSamples());

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                if (expected.getSample (channel, i) != actual.getSample (channel, i))
                    FAIL() << "first difference at channel " << channel << ", sample " << i << ": expected "
                           << expected.getSample (channel, i) << ", rendered " << actual.getSample (channel, i);
    }

    const Lv2Host hosts[] {
        { Lv2ModuleInstance::BlockLengthType::sizeT, false, true, "block lengths as 8-byte atom:Int, audio and control ports only" },
        { Lv2ModuleInstance::BlockLengthType::int64Long, false, false, "block lengths as atom:Long, audio and parameter ports only" },
        { Lv2ModuleInstance::BlockLengthType::int32, true, true, "block lengths as 4-byte atom:Int, every port connected" },
    };
}

TEST (Lv2ControlPorts, EveryHostRendersWhatTheVst3RendersWithTheSameSettings)
{
    const auto signal = makeSignal (30000);
    const Controls settings { -6.0f, 3.5f, 20.0f, 1.5f, 0.3f };
    const Controls later { -12.0f, 0.0f, 150.0f, -2.0f, 0.9f };
    const std::vector<Change> changes { { 0, settings }, { 15360, later } };
    const auto expected = renderThroughVst3 (signal, changes);
    ASSERT_EQ (expected.getNumSamples(), signal.getNumSamples());

    for (const auto& host : hosts)
    {
        SCOPED_TRACE (host.name);
        // The ports carry the settings before the first run, as in a fresh instance of a host
        // that carries its control values from one instance to the next.
        expectBitForBitEqual (expected, renderThroughLv2 (host, signal, changes, settings));
    }
}

TEST (Lv2ControlPorts, APortThatStaysWhereItWasLeavesAPatchSetInPlace)
{
    const auto signal = makeSignal (20000);
    auto patched = defaults;
    patched[0] = -12.0f;
    auto moved = patched;
    moved[0] = -3.0f;

    // The host sets the threshold by patch:Set while its port stays at the default; later it
    // moves the port, which then wins.
    const auto expected = renderThroughVst3 (signal, { { 0, patched }, { 10240, moved } });
    ASSERT_EQ (expected.getNumSamples(), signal.getNumSamples());

    auto movedPort = defaults;
    movedPort[0] = -3.0f;
    const Lv2Host fullHost { Lv2ModuleInstance::BlockLengthType::int32, true, true, "every port connected" };
    expectBitForBitEqual (expected, renderThroughLv2 (fullHost, signal, { { 0, defaults }, { 10240, movedPort } }, defaults,
                                                      "urn:pelmar:ceilora:threshold", -12.0f));
}

TEST (Lv2ControlPorts, AHostWithoutAReadableLargestBlockIsToldWhyThroughItsLog)
{
    Lv2ModuleInstance instance (BundleHost::lv2Bundle.getFullPathName().toStdString(), sampleRate, maxBlockLength,
                                Lv2ModuleInstance::BlockLengthType::none);

    EXPECT_FALSE (instance.isValid());
    EXPECT_NE (instance.getLoggedMessages().find (LV2_BUF_SIZE__maxBlockLength), std::string::npos)
        << "logged: \"" << instance.getLoggedMessages() << "\"";
}

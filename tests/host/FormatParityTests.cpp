// The same plug-in in its two bundles, hosted as an LV2 host and a VST3 host host them: what the
// user hears must not depend on the format their host loads.

#include "BundleHost.h"

using namespace BundleHost;

TEST (FormatParity, TheLv2BundleSoundsBitForBitLikeTheVst3BundleAtAnySettings)
{
    struct Session
    {
        double sampleRate;
        int maxBlockSize;
    };

    const Session sessions[] {
        { 44100.0, 512 }, { 48000.0, 37 }, { 96000.0, 4096 }, { 22050.0, 1 }, { 192000.0, 2048 }, { 88200.0, 777 },
    };

    juce::Random random (2027);

    for (const auto& session : sessions)
    {
        SCOPED_TRACE (juce::String (session.sampleRate) + " Hz, blocks of up to " + juce::String (session.maxBlockSize));

        auto vst3 = loadBundle (session.sampleRate, session.maxBlockSize, vst3Bundle);
        auto lv2 = loadBundle (session.sampleRate, session.maxBlockSize, lv2Bundle);
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (lv2, nullptr);

        const auto vst3Parameters = ownParameters (*vst3);
        const auto lv2Parameters = ownParameters (*lv2);
        ASSERT_EQ (vst3Parameters.size(), 6u);
        ASSERT_EQ (lv2Parameters.size(), 6u);

        const auto setRandomSettings = [&]
        {
            for (const auto& [name, parameter] : vst3Parameters)
            {
                const auto value = parameter->getNumSteps() == 2 ? (random.nextInt (4) == 0 ? 1.0f : 0.0f) : random.nextFloat();
                parameter->setValue (value);
                lv2Parameters.at (name)->setValue (value);
            }
        };

        // Prepared before the settings, as in a host's running session: JUCE's LV2 hosting starts
        // the plug-in anew whenever it is prepared, with the control port values it last ran with.
        for (auto* instance : { vst3.get(), lv2.get() })
            instance->prepareToPlay (session.sampleRate, session.maxBlockSize);

        setRandomSettings();

        juce::MidiBuffer midi;
        int mismatches = 0;

        for (int block = 0; block < 200 && mismatches == 0; ++block)
        {
            if (block % 50 == 49)
                setRandomSettings();

            const auto numSamples = 1 + random.nextInt (session.maxBlockSize);
            juce::AudioBuffer<float> fromVst3 (2, numSamples);
            const auto level = 2.0f * random.nextFloat();

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    fromVst3.setSample (channel, i, level * (2.0f * random.nextFloat() - 1.0f));

            auto fromLv2 = fromVst3;
            vst3->processBlock (fromVst3, midi);
            lv2->processBlock (fromLv2, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    if (fromVst3.getSample (channel, i) != fromLv2.getSample (channel, i) && mismatches++ == 0)
                        ADD_FAILURE() << "block " << block << ", channel " << channel << ", sample " << i << ": VST3 "
                                      << fromVst3.getSample (channel, i) << ", LV2 " << fromLv2.getSample (channel, i);
        }

        for (auto* instance : { vst3.get(), lv2.get() })
            instance->releaseResources();
    }
}

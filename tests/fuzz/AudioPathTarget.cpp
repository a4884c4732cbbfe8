/*
 * Drives one plug-in instance through a host's audio path decoded from fuzz bytes. A sample rate,
 * an announced block size and a channel count come first, then a stream of steps that change
 * parameters, switch programs or process blocks, whole or split by automation. Each processed
 * block is filled with hostile or random samples, copied, and run with allocation counting on for
 * this thread only. The output is then checked: no allocation, bypassed blocks and channels past
 * the stereo pair bit-identical to the copy, and limited channels finite and within the
 * saturation's bound. The first failure ends the run and is returned as text.
 */
#include "FuzzBytes.h"
#include "FuzzTargets.h"

#include "ReusedInstances.h"
#include "reliability/AllocationCounter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Rates hosts really use, and odd ones: below any converter, fractional, far above.
    constexpr std::array<double, 16> sampleRates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0,
                                                   8000.0, 11025.0, 22050.0, 1.0, 7.0, 1000.5, 44099.99, 3000000.0 };

    // The samples the decoder favours: what a broken upstream plug-in or a bad cast hands on.
    constexpr std::array<float, 12> hostileSamples { std::numeric_limits<float>::quiet_NaN(),
                                                     std::numeric_limits<float>::infinity(),
                                                     -std::numeric_limits<float>::infinity(),
                                                     std::numeric_limits<float>::denorm_min(),
                                                     -std::numeric_limits<float>::denorm_min(),
                                                     std::numeric_limits<float>::min() * 0.5f,
                                                     std::numeric_limits<float>::max(),
                                                     -std::numeric_limits<float>::max(),
                                                     1.0e30f, -1.0e30f, 0.0f, -0.0f };

    // Both the scratch buffer's length and the cap on every block's sample count, announced or
    // processed.
    constexpr int maxBlockSize = 4096;
    constexpr int maxChannels = 3;
    constexpr int limitedChannels = 2;  // the stereo output; channels beyond pass untouched

    // The saturation runs in single precision: its result may round a few ulps past the bound.
    constexpr double boundTolerance = 1.0e-5;

    // Chosen by one byte modulo 4, so each of the four steps takes a quarter of the byte values.
    enum class Step : std::uint8_t
    {
        parameterChange,
        programChange,
        block,
        blockSplitByAutomation
    };

    class AudioPathRun
    {
    public:
        AudioPathRun (CeiloraAudioProcessor& processorToRun, FuzzBytes& inputToUse)
            : processor (processorToRun), input (inputToUse) {}

        std::string run()
        {
            // Checked first: unless the counter is shown to see a known allocation, a zero count
            // after processBlock would pass every input.
            if (! allocationsAreCounted())
                return "the allocation count saw no allocation, so it could not see processBlock's";

            // A first byte below 16 picks a listed rate. Any other reads two more bytes and a
            // unit: uint16 1000 and unit 0.5 give 1 + 12000 + 0.5 = 12001.5 Hz, so decoded rates
            // run from 1 to about 786 kHz.
            const auto rate = input.byte();
            const auto sampleRate = rate < sampleRates.size() ? sampleRates[rate]
                                                              : 1.0 + (double) input.uint16() * 12.0 + input.unit();
            // 0: a host that announces no block size.
            const auto announcedBlockSize = (int) (input.uint16() % (maxBlockSize + 1));
            // 0 to 3 channels: 0 gives blocks with no audio at all, and 3 puts one channel past
            // the limited stereo pair.
            numChannels = (int) (input.byte() % (maxChannels + 1));

            // The rate and size details are set before prepareToPlay, the order a host uses.
            processor.setRateAndBufferSizeDetails (sampleRate, announcedBlockSize);
            processor.prepareToPlay (sampleRate, announcedBlockSize);
            // Sized once to the largest block, so filling never resizes it; each block's length
            // only picks how much of it is used.
            buffer.setSize (numChannels, maxBlockSize);

            // Every step reads at least its selector byte, so the loop ends once the input is used
            // up.
            while (! input.empty())
            {
                std::string failure;

                switch ((Step) (input.byte() % 4))
                {
                    case Step::parameterChange:         changeParameter(); break;
                    // byte % 8 - 1 hands on every index from -1 to 6.
                    case Step::programChange:           processor.setCurrentProgram ((int) (input.byte() % 8) - 1); break;
                    case Step::block:                   failure = processHostBlock (false); break;
                    case Step::blockSplitByAutomation:  failure = processHostBlock (true); break;
                }

                if (! failure.empty())
                    return failure;
            }

            return {};
        }

    private:
        void changeParameter()
        {
            const auto& parameters = processor.getParameters();
            auto* parameter = parameters[(int) (input.byte() % (std::uint8_t) parameters.size())];
            // unit() gives 0 to 1 in 65536 steps, the normalised form a host sends.
            parameter->setValueNotifyingHost (input.unit());
        }

        float nextSample()
        {
            // Bytes 0 to 11 pick a listed hostile value, and 12 to 127 read four more bytes as raw
            // float bits. Bytes 128 to 255 map to (choice - 192) / 32: 128 gives -2.0, 192 gives
            // 0.0 and 255 gives 1.96875.
            const auto choice = input.byte();

            if (choice < hostileSamples.size())
                return hostileSamples[choice];

            if (choice < 128)
                return input.floatBits();

            return (float) (choice - 192) / 32.0f;  // ordinary audio, from -2 to +2
        }

        // A host block: filled, then processed whole, or in two parts with an automation point
        // between them, as a host with sample-accurate automation runs it.
        std::string processHostBlock (bool splitByAutomation)
        {
            // 0 to 4096 samples; an empty block is processed and checked like any other.
            const auto numSamples = (int) (input.uint16() % (maxBlockSize + 1));

            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < numSamples; ++i)
                    buffer.setSample (channel, i, nextSample());

            if (! splitByAutomation)
                return processBlock (0, numSamples);

            // The split falls anywhere from 0 to numSamples inclusive, so either part may be
            // empty. With 100 samples and uint16 250, 250 % 101 = 48 gives parts of 48 and 52
            // samples.
            const auto splitAt = numSamples > 0 ? (int) (input.uint16() % (numSamples + 1)) : 0;

            if (auto failure = processBlock (0, splitAt); ! failure.empty())
                return failure;

            // The new value applies from splitAt on, as sample-accurate automation delivers it.
            changeParameter();
            return processBlock (splitAt, numSamples - splitAt);
        }

        // Wraps samples start to start + numSamples of the scratch buffer, runs the processor on
        // them under allocation watch and checks the output; returns the failure text, or empty.
        std::string processBlock (int start, int numSamples)
        {
            // Never null, even for no channels: JUCE asserts on that.
            std::array<float*, maxChannels> channels {};

            for (int channel = 0; channel < numChannels; ++channel)
                channels[(size_t) channel] = buffer.getWritePointer (channel, start);

            // The block refers to the scratch buffer's samples, so the processor writes straight
            // into it.
            juce::AudioBuffer<float> block (channels.data(), numChannels, numSamples);

            // A copy of a buffer that refers to samples elsewhere would refer to them too.
            original.setSize (numChannels, numSamples, false, false, true);

            // The copy keeps the input as it was, for the bit comparison and the failure message.
            for (int channel = 0; channel < numChannels; ++channel)
                original.copyFrom (channel, 0, block, channel, 0, numSamples);

            // Read before the watched span, so any cost of these lookups never counts against
            // processBlock.
            const auto bypassed = valueOf ("bypass") > 0.5f;
            const auto bound = outputBound();

            // The reset makes each block judged alone, and only allocations on this thread between
            // the two watch calls count.
            AllocationCounter::reset();
            AllocationCounter::watchThisThread (true);
            processor.processBlock (block, midi);
            AllocationCounter::watchThisThread (false);

            if (AllocationCounter::count() != 0)
                return "processBlock allocated " + std::to_string (AllocationCounter::count()) + " times";

            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto* output = block.getReadPointer (channel);
                const auto* unchanged = original.getReadPointer (channel);

                // Bypass and the channels past the stereo pair must come out bit for bit as they
                // went in; memcmp tells NaN and -0.0 apart exactly, where == would not.
                if (bypassed || channel >= limitedChannels)
                {
                    if (std::memcmp (output, unchanged, sizeof (float) * (size_t) numSamples) != 0)
                        return "a bypassed block or a channel beyond the stereo pair was changed (channel "
                               + std::to_string (channel) + ")";

                    continue;
                }

                // A NaN or infinity reaching a limited channel fails here even when it was the
                // input.
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (output[i]) || std::abs ((double) output[i]) > bound)
                        return "channel " + std::to_string (channel) + " sample " + std::to_string (i) + " came out as "
                               + std::to_string (output[i]) + ", beyond trimGain / tanh (k) = " + std::to_string (bound)
                               + " (the input was " + std::to_string (unchanged[i]) + ")";
            }

            return {};
        }

        static bool allocationsAreCounted()
        {
            // Storing the probe's address in a volatile static keeps the allocation from being
            // optimised away.
            static void* volatile escaped = nullptr;

            AllocationCounter::reset();
            AllocationCounter::watchThisThread (true);
            {
                // A 64-byte block allocated on this thread between the watch calls, where
                // processBlock's allocations would be counted.
                juce::MemoryBlock probe (64);
                escaped = probe.getData();
            }
            AllocationCounter::watchThisThread (false);
            return AllocationCounter::count() > 0;
        }

        float valueOf (const char* id) const
        {
            // The raw value is the parameter's plain value, in its own units, such as dB for trim.
            return processor.parameters.getRawParameterValue (id)->load();
        }

        // The most the saturation can give: trim gain / tanh (k), a little rounding allowed.
        double outputBound() const
        {
            // With trim 0 dB and soft 0.15, trimGain is 1, k is 2.5 and tanh (2.5) is about
            // 0.98661. The bound is then about 1.01357, raised by the 1e-5 tolerance.
            const auto trimGain = std::pow (10.0, (double) valueOf ("trim") / 20.0);
            const auto k = (double) valueOf ("soft") * 10.0 + 1.0;
            return trimGain / std::tanh (k) * (1.0 + boundTolerance);
        }

        CeiloraAudioProcessor& processor;
        FuzzBytes& input;
        // buffer holds a whole host block. original holds the copy of the block being processed
        // and is resized without reallocating once it has grown.
        juce::AudioBuffer<float> buffer, original;
        juce::MidiBuffer midi;
        int numChannels = 0;
    };
}

std::string FuzzTargets::audioPath (const std::uint8_t* data, std::size_t size)
{
    FuzzBytes input (data, size);
    // Slot 0 comes back reset to a new instance's state, so no earlier input affects this one.
    return AudioPathRun (ReusedInstances::fresh (0), input).run();
}

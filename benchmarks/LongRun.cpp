// A day of audio through the processor offline: blocks of varying size, new random automation
// every block, material that swings between loud bursts and long silences. Reports the time, the
// largest output magnitude (and its ratio to that block's bound, trim gain / tanh (k)), whether
// every sample stayed finite, and each hour's CPU time: the last hour must run no slower than the
// first (no subnormal slowdown, no drift). Run by scripts/bench.sh; exits 1 if a property broke.

#include "plugin/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    constexpr int maxBlockSize = 4096;
    constexpr int hours = 24;
    constexpr auto samplesPerHour = (juce::int64) sampleRate * 3600;

    // The last hour may take this much longer than the first before it counts as slower: the
    // machine's own noise, not the processor's.
    constexpr double slowdownTolerance = 1.10;

    double threadSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    /** A minute of material, cycled: a tone under noise bursts up to +12 dBFS, quieter passages,
        then silence long enough for any envelope to decay into the subnormal range. */
    juce::AudioBuffer<float> makeMaterial()
    {
        const auto length = (int) sampleRate * 60;
        juce::AudioBuffer<float> material (numChannels, length);
        juce::Random random (7);

        for (int i = 0; i < length; ++i)
        {
            const auto second = i / (int) sampleRate;
            const auto loudness = second < 20 ? 4.0f : (second < 35 ? 0.05f : 0.0f);
            const auto burst = std::exp (-(float) (i % 9000) / 1200.0f);

            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto tone = 0.3f * std::sin (0.031f * (float) i + (float) channel);
                material.setSample (channel, i, loudness * (tone + burst * (2.0f * random.nextFloat() - 1.0f)));
            }
        }

        return material;
    }

    struct Figures
    {
        double largestMagnitude = 0.0, largestOverBound = 0.0;
        juce::int64 nonFiniteSamples = 0, blocks = 0;
        std::vector<double> hourSeconds;
    };
}

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;

    CeiloraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    const auto material = makeMaterial();
    const auto& parameters = processor.getParameters();
    auto* bypass = processor.parameters.getParameter ("bypass");
    juce::AudioBuffer<float> block (numChannels, maxBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    Figures figures;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto hourStart = threadSeconds();
    juce::int64 position = 0;

    while (position < samplesPerHour * hours)
    {
        // Automation: a new value for every parameter but the bypass, which stays off so that
        // every block is limited.
        for (auto* parameter : parameters)
            if (parameter != bypass)
                parameter->setValueNotifyingHost (random.nextFloat());

        const auto numSamples = 1 + random.nextInt (maxBlockSize);
        const auto materialStart = (int) (position % material.getNumSamples());
        const auto available = std::min (numSamples, material.getNumSamples() - materialStart);

        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, material, channel, materialStart, available);

        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, available);
        processor.processBlock (view, midi);

        const auto trimGain = juce::Decibels::decibelsToGain ((double) processor.parameters.getRawParameterValue ("trim")->load());
        const auto k = (double) processor.parameters.getRawParameterValue ("soft")->load() * 10.0 + 1.0;
        const auto bound = trimGain / std::tanh (k);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = view.getReadPointer (channel);
            auto peak = 0.0f;

            for (int i = 0; i < available; ++i)
            {
                const auto magnitude = std::abs (samples[i]);
                figures.nonFiniteSamples += ! (magnitude <= std::numeric_limits<float>::max());
                peak = magnitude > peak ? magnitude : peak;
            }

            figures.largestMagnitude = std::max (figures.largestMagnitude, (double) peak);
            figures.largestOverBound = std::max (figures.largestOverBound, (double) peak / bound);
        }

        ++figures.blocks;
        const auto hourBefore = position / samplesPerHour;
        position += available;

        if (position / samplesPerHour != hourBefore)
        {
            const auto now = threadSeconds();
            figures.hourSeconds.push_back (now - hourStart);
            hourStart = now;
        }
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto first = figures.hourSeconds.front(), last = figures.hourSeconds.back();
    const auto slowest = std::max_element (figures.hourSeconds.begin(), figures.hourSeconds.end());
    const auto allFinite = figures.nonFiniteSamples == 0;
    const auto withinBound = figures.largestOverBound <= 1.0 + 1.0e-5;
    const auto noSlower = last <= first * slowdownTolerance;

    std::cout << std::fixed << std::setprecision (3)
              << hours << " hours of stereo audio at " << sampleRate << " Hz in " << figures.blocks
              << " blocks of 1 to " << maxBlockSize << " samples, new automation every block\n"
              << "  time: " << seconds << " s wall clock (" << (hours * 3600.0 / seconds) << " times real time)\n"
              << "  largest output magnitude: " << figures.largestMagnitude
              << "; largest over its block's bound trimGain / tanh (k): " << std::setprecision (7) << figures.largestOverBound
              << (withinBound ? " (within)" : " (BEYOND)") << "\n" << std::setprecision (3)
              << "  every sample finite: " << (allFinite ? "yes" : "no, " + std::to_string (figures.nonFiniteSamples) + " were not") << "\n"
              << "  CPU time per hour of audio: first " << first << " s, last " << last << " s (last / first "
              << last / first << ", " << (noSlower ? "no slower" : "SLOWER") << "); slowest hour "
              << (slowest - figures.hourSeconds.begin()) + 1 << " at " << *slowest << " s\n";

    return allFinite && withinBound && noSlower ? 0 : 1;
}

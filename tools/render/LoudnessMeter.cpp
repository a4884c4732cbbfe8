/*
 * Measures a stream with libebur128. The constructor opens a state for integrated loudness and
 * peaks, adding loudness range when asked; add interleaves each planar block into a reused buffer
 * and feeds it to the library, and getLoudness reads the figures back. Each missing figure carries
 * a reason instead of a number. When the library refuses the rate, the state is null, add does
 * nothing and both figures give the same reason.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

namespace
{
    // The shortest stretches the gated loudness and the loudness range are defined over.
    constexpr double gatingBlockSeconds = 0.4;
    constexpr double shortTermSeconds = 3.0;

    double toDecibels (double gain)
    {
        return gain > 0.0 ? 20.0 * std::log10 (gain) : -HUGE_VAL;
    }
}

Loudness Loudness::notMeasured()
{
    Loudness loudness;
    loudness.measured = false;
    loudness.integratedMissing = loudness.rangeMissing = "not measured";
    return loudness;
}

LoudnessMeter::LoudnessMeter (int channels, double rate, Range range)
    : numChannels (channels),
      sampleRate (rate),
      measuresRange (range == Range::measured)
{
    const auto mode = EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK | (measuresRange ? EBUR128_MODE_LRA : 0);
    // The rate is rounded to whole hertz before it is passed to the library.
    state = ebur128_init ((unsigned int) numChannels, (unsigned long) juce::roundToInt (sampleRate), mode);

    // Rates the library refuses (under 16 Hz or above 2.8 MHz) leave the figures empty.
    jassert (state != nullptr);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const float* const* channels, int numSamples)
{
    if (state == nullptr || numSamples <= 0)
        return;

    // The buffer keeps its allocation between calls. Frame i of channel c goes to i × numChannels
    // + c; for example, with 2 channels, sample 3 of the right channel lands at index 7.
    interleaved.resize ((size_t) (numSamples * numChannels));

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            interleaved[(size_t) (i * numChannels + channel)] = channels[channel][i];

    ebur128_add_frames_float (state, interleaved.data(), (size_t) numSamples);
    numSamplesAdded += numSamples;
}

Loudness LoudnessMeter::getLoudness() const
{
    Loudness loudness;
    // The duration comes from the samples added, so 17640 samples at 44100 Hz are exactly 0.4 s
    // and pass the gating check.
    const auto seconds = (double) numSamplesAdded / sampleRate;

    if (state == nullptr)
    {
        loudness.integratedMissing = loudness.rangeMissing = "not measurable at this sample rate";
        return loudness;
    }

    double truePeak = 0.0, samplePeak = 0.0;

    // Peaks are linear gains, and the largest over all channels is kept. A channel the library
    // fails on is skipped; if every channel fails, both peaks become -inf dB.
    for (unsigned int channel = 0; channel < (unsigned int) numChannels; ++channel)
    {
        double value = 0.0;

        if (ebur128_true_peak (state, channel, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);

        if (ebur128_sample_peak (state, channel, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }

    loudness.truePeakDecibels = toDecibels (truePeak);
    loudness.samplePeakDecibels = toDecibels (samplePeak);

    double integrated = -HUGE_VAL;

    // Under 0.4 s, the check never asks the library.
    if (seconds < gatingBlockSeconds)
        loudness.integratedMissing = "too short (under 0.4 s)";
    else if (ebur128_loudness_global (state, &integrated) != EBUR128_SUCCESS || ! std::isfinite (integrated))
        loudness.integratedMissing = "silent (nothing above the -70 LUFS gate)";
    else
        loudness.integratedLufs = integrated;

    double range = 0.0;

    if (! measuresRange)
        loudness.rangeMissing = "not measured";
    else if (seconds < shortTermSeconds)
        loudness.rangeMissing = "too short (under 3 s)";
    else if (! loudness.integratedLufs.has_value())
        loudness.rangeMissing = loudness.integratedMissing;
    else if (ebur128_loudness_range (state, &range) == EBUR128_SUCCESS)
        loudness.rangeLu = range;
    else
        loudness.rangeMissing = "not measurable";

    return loudness;
}

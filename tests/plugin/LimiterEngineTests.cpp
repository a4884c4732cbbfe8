/*
 * Pins the limiter's signal path to exact numbers: the look-ahead delay bound, whole and
 * fractional delays, the release curve after a spike, the small-signal gain of the tanh
 * saturation, output trim, bypass, metering, and the reset on prepare. PlainLimiter restates the
 * whole chain one sample at a time. It keeps a peak envelope with exponential release, taken from
 * the undelayed input. It applies a gain of threshold over envelope to the delayed sample, then
 * tanh (k x) / tanh (k), then the trim. The last test requires the engine to match this model bit
 * for bit over random settings. Many tests set soft to 0, which gives k = 1, and lookahead to 0,
 * so output lines up with input sample for sample.
 */
#include "EngineFixture.h"

#include <cmath>

using LimiterEngine = EngineFixture;

// Each bound is twenty milliseconds plus one sample. For example, 0.020 × 44100 = 882, plus one is
// 883; at 48 kHz, 960 plus one is 961.
TEST_F (LimiterEngine, BoundsTheLookAheadDelayAtJustOverTwentyMilliseconds)
{
    const std::pair<double, int> expectations[] { { 44100.0, 883 }, { 48000.0, 961 }, { 88200.0, 1765 },
                                                  { 96000.0, 1921 }, { 192000.0, 3841 } };

    for (const auto& [rate, maxDelay] : expectations)
    {
        prepare (rate);
        EXPECT_EQ (processor.getMaxDelaySamples(), maxDelay) << rate << " Hz";
    }
}

// The default 3 ms look-ahead at 48 kHz is 144 whole samples, so the impulse at sample 10 must
// appear only at 154. An amplitude of 0.001 keeps the signal far below the threshold.
TEST_F (LimiterEngine, DelaysByExactly144SamplesForThreeMillisecondsAt48k)
{
    prepare (48000.0);
    set ("soft", 0.0f);
    const auto amplitude = 0.001f;

    const auto output = process (impulse (512, 10, amplitude));

    for (size_t i = 0; i < output.size(); ++i)
    {
        const auto expected = (i == 154) ? saturate (amplitude, 0.0f) : 0.0f;
        ASSERT_EQ (output[i], expected) << "sample " << i;
    }
}

// At 44.1 kHz, 3 ms is 132.3 samples; in float, the fractional part comes out as 0.3000031.
TEST_F (LimiterEngine, InterpolatesTowardsTheOlderSampleForAFractionalDelayAt44k1)
{
    prepare (44100.0);
    set ("soft", 0.0f);
    const auto amplitude = 0.001f;

    const auto delay = (valueOf ("lookahead") * 0.001f) * 44100.0f;
    const auto fraction = delay - std::floor (delay);
    ASSERT_EQ ((int) std::floor (delay), 132);
    ASSERT_NEAR (fraction, 0.3000031f, 1.0e-6f);

    const auto output = process (impulse (512, 10, amplitude));

    // Output n is 0.7 x[n - 132] + 0.3 x[n - 133].
    EXPECT_EQ (output[142], saturate (amplitude + fraction * (0.0f - amplitude), 0.0f));
    // At sample 143 the impulse sits 133 samples back, on the older tap, so only its 0.3 share
    // remains.
    EXPECT_EQ (output[143], saturate (0.0f + fraction * (amplitude - 0.0f), 0.0f));
    // At 0.001, tanh is nearly linear, so the two outputs keep the 0.7 to 0.3 ratio of the
    // weights, about 2.333.
    EXPECT_NEAR (output[142] / output[143], 0.7f / 0.3f, 1.0e-3f);

    for (size_t i = 0; i < output.size(); ++i)
    {
        if (i != 142 && i != 143)
        {
            ASSERT_EQ (output[i], 0.0f) << "sample " << i;
        }
    }
}

// A threshold of −6 dB is a gain of 0.5012. After the full-scale spike the envelope starts at 1
// and then only decays, because the 0.01 tone never rises above it while limiting lasts.
TEST_F (LimiterEngine, PullsTheSamplesAfterASpikeDownAlongTheReleaseCurve)
{
    prepare (48000.0);
    set ("threshold", -6.0f);
    set ("lookahead", 0.0f);
    set ("soft", 0.0f);

    const auto thresholdGain = juce::Decibels::decibelsToGain (-6.0f);
    ASSERT_NEAR (thresholdGain, 0.5011872f, 1.0e-7f);
    // At the default 50 ms release and 48 kHz, the coefficient is exp (−1 / 2400), about 0.999583
    // per sample.
    const auto releaseCoef = std::exp (-1.0f / ((valueOf ("release") * 0.001f) * 48000.0f));

    // Silence, a full-scale spike, then a quiet tone too small to move the envelope.
    const auto quiet = 0.01f;
    const int spikeAt = 100, length = 4096;
    std::vector<float> input ((size_t) length, 0.0f);
    input[(size_t) spikeAt] = 1.0f;
    std::fill (input.begin() + spikeAt + 1, input.end(), quiet);

    const auto output = process (input);

    EXPECT_EQ (output[(size_t) spikeAt - 1], 0.0f);
    // With no look-ahead, the spike is limited in its own sample: the envelope is 1, so the gain
    // is 0.5012 / 1.
    EXPECT_EQ (output[(size_t) spikeAt], saturate (1.0f * (thresholdGain / 1.0f), 0.0f));

    auto envelope = 1.0f;
    int limitedSamples = 0;

    // Replays the release one sample at a time. The gain is threshold over envelope while the
    // envelope stays above the threshold, and 1 after that.
    for (int j = 1; spikeAt + j < length; ++j)
    {
        envelope = releaseCoef * envelope;
        const auto limiting = envelope > thresholdGain;
        const auto gain = limiting ? thresholdGain / envelope : 1.0f;
        limitedSamples += limiting ? 1 : 0;

        ASSERT_EQ (output[(size_t) (spikeAt + j)], saturate (quiet * gain, 0.0f)) << j << " samples after the spike";

        if (limiting)
        {
            // Checks the recursion against the closed form thresholdGain / releaseCoef^j, computed
            // in double, to a relative error of 1e-4.
            const auto closedFormGain = (double) thresholdGain / std::pow ((double) releaseCoef, j);
            ASSERT_NEAR (gain, closedFormGain, 1.0e-4 * closedFormGain) << j << " samples after the spike";
        }
    }

    // ln (0.5012) / ln (releaseCoef) samples of limiting: about 1658 at 50 ms and 48 kHz.
    EXPECT_NEAR (limitedSamples, 1658, 2);
}

TEST_F (LimiterEngine, RaisesSmallSignalsByTheSaturationDrive)
{
    // The small-signal gain of tanh (k x) / tanh (k) is k / tanh (k), with k = soft × 10 + 1. That
    // gives 1 / tanh (1) ≈ 1.3130, 6 / tanh (6) ≈ 6.0001 and 11 / tanh (11) ≈ 11.
    const std::pair<float, float> drives[] { { 0.0f, 1.3130f }, { 0.5f, 6.0001f }, { 1.0f, 11.0f } };

    for (const auto& [soft, expectedGain] : drives)
    {
        SCOPED_TRACE ("soft " + std::to_string (soft));
        prepare (48000.0);
        set ("lookahead", 0.0f);
        set ("soft", soft);

        const auto input = sine (2048, 1.0e-4f);
        const auto output = process (input);

        // Every 37th sample is checked, skipping those within 1e-6 of zero, where the ratio would
        // rest on very small numbers.
        for (size_t i = 1; i < input.size(); i += 37)
        {
            if (std::abs (input[i]) > 1.0e-6f)
            {
                ASSERT_NEAR (output[i] / input[i], expectedGain, 2.0e-4f * expectedGain) << "sample " << i;
            }
        }
    }
}

// At 0 dB the threshold gain is 1, and the envelope of a constant 1 never exceeds it. So the gain
// stays 1, and tanh (k) / tanh (k) gives exactly 1 for every drive.
TEST_F (LimiterEngine, LeavesAConstantFullScaleSignalAtExactlyOne)
{
    for (const auto soft : { 0.0f, 0.15f, 0.5f, 1.0f })
    {
        SCOPED_TRACE ("soft " + std::to_string (soft));
        prepare (44100.0);
        set ("threshold", 0.0f);
        set ("trim", 0.0f);
        set ("soft", soft);

        const auto output = process (std::vector<float> (1024, 1.0f));

        // From sample 134 on, both taps of the 132.3-sample delay read the constant input instead
        // of the silence that came before it.
        for (size_t i = 134; i < output.size(); ++i)
            ASSERT_EQ (output[i], 1.0f) << "sample " << i;
    }
}

// A −6 dB trim must match the fixture's saturate when it is given the trim gain. PlainLimiter
// computes this as trim × tanh (k x) / tanh (k), so the trim scales the saturated value.
TEST_F (LimiterEngine, AppliesTheOutputTrimAfterTheSaturation)
{
    prepare (48000.0);
    set ("lookahead", 0.0f);
    set ("trim", -6.0f);
    const auto soft = valueOf ("soft");
    const auto trimGain = juce::Decibels::decibelsToGain (valueOf ("trim"));

    const auto input = sine (512, 0.2f);
    const auto output = process (input);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (output[i], saturate (input[i], soft, trimGain)) << "sample " << i;
}

// The reference run plays first and then after, with nothing between. The second run puts a
// bypassed block between them. Because resumed must equal reference, bypass may neither alter the
// audio nor advance the envelope or the delay line.
TEST_F (LimiterEngine, BypassPassesAudioUnchangedAndFreezesTheEngine)
{
    const auto first = sine (700, 0.9f, 0.013f);
    const auto during = sine (300, 0.5f, 0.021f);
    const auto after = sine (700, 0.7f, 0.007f);

    prepare (48000.0);
    const auto reference = [&]
    {
        process (first);
        return process (after);
    }();

    prepare (48000.0);
    process (first);
    set ("bypass", 1.0f);
    const auto bypassed = process (during);
    set ("bypass", 0.0f);
    const auto resumed = process (after);

    EXPECT_EQ (bypassed, during);
    EXPECT_EQ (resumed, reference);
}

TEST_F (LimiterEngine, BypassFeedsBothMetersTheUnprocessedSignal)
{
    prepare (48000.0, 256);
    set ("bypass", 1.0f);

    // While bypass is on, both meters must read 0.5, the unprocessed level.
    process (std::vector<float> (256, 0.5f));

    EXPECT_FLOAT_EQ (processor.inputMeterSource.peakLevel (0), 0.5f);
    EXPECT_FLOAT_EQ (processor.outputMeterSource.peakLevel (0), 0.5f);
}

TEST_F (LimiterEngine, MetersTheBlockBeforeAndAfterLimiting)
{
    prepare (48000.0, 512);
    set ("threshold", -12.0f);
    set ("lookahead", 0.0f);
    set ("soft", 0.0f);

    // A threshold of −12 dB is a gain of 0.2512, so the constant 0.9 block is pulled to 0.2512
    // before saturation. The input meter keeps 0.9, and the output meter shows the limited,
    // saturated value.
    process (std::vector<float> (512, 0.9f));

    EXPECT_FLOAT_EQ (processor.inputMeterSource.peakLevel (1), 0.9f);
    EXPECT_FLOAT_EQ (processor.outputMeterSource.peakLevel (1), saturate (0.9f * (juce::Decibels::decibelsToGain (-12.0f) / 0.9f), 0.0f));
}

TEST_F (LimiterEngine, LeavesItsStateAloneOnAnEmptyBlock)
{
    const auto first = sine (600, 0.9f);
    const auto second = sine (600, 0.8f, 0.03f);

    prepare (44100.0);
    process (first);
    const auto reference = process (second);

    prepare (44100.0);
    process (first);
    // An empty block must return no samples and leave the state alone, so the next block matches
    // the run without it.
    EXPECT_TRUE (process ({}).empty());
    EXPECT_EQ (process (second), reference);
}

TEST_F (LimiterEngine, StartsFromSilenceAfterEveryPrepare)
{
    const auto input = sine (2000, 0.95f, 0.017f);

    // A processor built here and prepared at 48 kHz gives the output of a state that audio has
    // never touched.
    CeiloraAudioProcessor fresh;
    fresh.setRateAndBufferSizeDetails (48000.0, 512);
    fresh.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> freshBuffer (2, (int) input.size());
    for (int channel = 0; channel < 2; ++channel)
        freshBuffer.copyFrom (channel, 0, input.data(), (int) input.size());
    fresh.processBlock (freshBuffer, midi);

    // The fixture's processor first clips at 44.1 kHz on a 1.5 amplitude sine and is then prepared
    // again at 48 kHz.
    prepare (44100.0);
    process (sine (3000, 1.5f));
    const auto clippedBefore = processor.inputMeterSource.isClipped (0);
    const auto overallBefore = processor.inputMeterSource.peakOverallLevel (0);
    prepare (48000.0);

    // Prepare resizes the delay bound and clears the RMS reading, but the clip flag and the
    // overall peak survive it.
    EXPECT_EQ (processor.getMaxDelaySamples(), 961);
    EXPECT_TRUE (clippedBefore);
    EXPECT_TRUE (processor.inputMeterSource.isClipped (0));
    EXPECT_EQ (processor.inputMeterSource.peakOverallLevel (0), overallBefore);
    EXPECT_EQ (processor.inputMeterSource.rmsLevel (0), 0.0f);

    // The output must equal the fresh processor's channel 0, so no envelope or delay content
    // carries over across prepare.
    const auto output = process (input);
    EXPECT_EQ (output, std::vector<float> (freshBuffer.getReadPointer (0), freshBuffer.getReadPointer (0) + input.size()));
}

namespace
{
    /** The limiter as plainly described, one sample at a time with the platform's tanh: what the
        engine, which saturates whole blocks in SIMD lanes, must equal bit for bit. */
    class PlainLimiter
    {
    public:
        // Reads the same raw parameter values the engine uses and derives every gain in float, so
        // each rounding step can match.
        PlainLimiter (const CeiloraAudioProcessor& processor, double sampleRate, int blockSize)
        {
            const auto value = [&processor] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
            thresholdGain = juce::Decibels::decibelsToGain (value ("threshold"));
            trimGain = juce::Decibels::decibelsToGain (value ("trim"));
            releaseCoef = std::exp (-1.0f / ((value ("release") * 0.001f) * (float) sampleRate));
            k = value ("soft") * 10.0f + 1.0f;
            tanhK = std::tanh (k);

            delayLine.setMaximumDelayInSamples (processor.getMaxDelaySamples());
            delayLine.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
            // The look-ahead in samples is capped at the processor's delay bound, the same bound
            // the delay line was sized to.
            delayLine.setDelay (std::min ((value ("lookahead") * 0.001f) * (float) sampleRate, (float) processor.getMaxDelaySamples()));
        }

        float process (float x)
        {
            delayLine.pushSample (0, x);
            const auto delayed = delayLine.popSample (0);

            const auto released = releaseCoef * envelope;
            // This is a peak follower: a louder sample takes over at once, and otherwise the
            // previous envelope decays by releaseCoef. It follows the undelayed x while the gain
            // is applied to the delayed sample, so the gain drops before a peak leaves the delay
            // line.
            envelope = std::abs (x) < released ? released : std::abs (x);

            // Envelopes under 1e-20 are set to zero, so a long silence never leaves the envelope
            // in the subnormal range.
            if (envelope < 1.0e-20f)
                envelope = 0.0f;

            // At or below the threshold the gain is 1; above it, threshold over envelope brings
            // the envelope's peak down to exactly the threshold.
            const auto gain = (envelope > 0.0f && envelope > thresholdGain) ? thresholdGain / envelope : 1.0f;
            return trimGain * (std::tanh (k * (delayed * gain)) / tanhK);
        }

    private:
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;
        float thresholdGain, trimGain, releaseCoef, k, tanhK, envelope = 0.0f;
    };
}

// Random settings from seed 31, fed with random blocks, must give the same output as PlainLimiter,
// sample for sample.
TEST_F (LimiterEngine, EqualsThePlainPerSampleKernelBitForBit)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
    };

    const Case cases[] { { 44100.0, 512 }, { 48000.0, 1 }, { 48000.0, 7 }, { 96000.0, 333 }, { 22050.0, 4096 }, { 192000.0, 64 } };
    juce::Random random (31);

    for (const auto& [sampleRate, blockSize] : cases)
    {
        SCOPED_TRACE (std::to_string (sampleRate) + " Hz, blocks of " + std::to_string (blockSize));

        // Parameters are set before prepare, and PlainLimiter reads them after it, so both sides
        // work from one set of values.
        for (const auto* id : { "threshold", "lookahead", "release", "trim", "soft" })
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (random.nextFloat());
        }

        prepare (sampleRate, blockSize);
        PlainLimiter plain (processor, sampleRate, blockSize);

        // Each case runs about 8192 samples but at least four blocks. Blocks of 1 give 8192
        // blocks; for blocks of 4096, 8192 / 4096 gives only 2, which is raised to 4.
        for (int block = 0; block < std::max (4, 8192 / blockSize); ++block)
        {
            // Quiet, loud and very loud stretches, so that every branch of the saturation runs.
            const auto amplitude = std::pow (10.0f, 4.0f * random.nextFloat() - 3.0f);
            // The amplitude 10^(4u − 3) spans 0.001 to 10.
            std::vector<float> input ((size_t) blockSize);

            for (auto& sample : input)
                sample = amplitude * (2.0f * random.nextFloat() - 1.0f);

            const auto output = process (input);

            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (output[i], plain.process (input[i])) << "block " << block << ", sample " << i;
        }
    }
}

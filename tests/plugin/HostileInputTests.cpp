/*
 * Feeds the limiter input a host should never send but might: more channels than were prepared,
 * audio before any prepare, extreme rates and block sizes, infinities and NaNs, values at the ends
 * of the float range, and long silence after loud audio. Each test prepares the shared fixture's
 * processor where it needs one. It then checks that the output stays finite, stays bounded or
 * comes back untouched, as the case demands. The bound 1 / tanh (2.5) used below is the highest
 * value tanh (k x) / tanh (k) can reach at the default soft value of 0.15, since k = 0.15 × 10 + 1
 * = 2.5; the bound is about 1.0136.
 */
#include "AudioChecks.h"
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

using HostileInput = EngineFixture;

// Only two channels are prepared, so channels 2 to 5 must come back bit for bit. Channel 0 must
// still be processed, and the input meter must still report two channels.
TEST_F (HostileInput, PassesChannelsBeyondThePreparedOnesUntouched)
{
    prepare (48000.0);
    juce::AudioBuffer<float> buffer (6, 512);

    for (int channel = 0; channel < 6; ++channel)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (channel, i, 0.1f * (float) (channel + 1) * std::sin (0.05f * (float) i));

    const auto original = buffer;
    processor.processBlock (buffer, midi);

    for (int channel = 2; channel < 6; ++channel)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (channel, i), original.getSample (channel, i)) << "channel " << channel;

    EXPECT_NE (buffer.getSample (0, 300), original.getSample (0, 300));
    EXPECT_EQ (processor.inputMeterSource.channelCount(), 2);
}

// No prepare has run here, so the block must leave the processor exactly as it came in.
TEST_F (HostileInput, PassesAudioThroughWhenProcessedBeforeTheFirstPrepare)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.setSample (0, 10, 0.5f);
    const auto original = buffer;

    processor.processBlock (buffer, midi);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));
}

// This covers twenty-four pairs of rate and block size, from one sample up to 65536. Each time,
// the 1.5 amplitude sine on channel 0 drives the limiter past full scale.
TEST_F (HostileInput, StaysFiniteAcrossSampleRatesAndBlockSizes)
{
    for (const auto rate : { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        for (const auto blockSize : { 1, 17, 512, 65536 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + std::to_string (blockSize) + " samples");
            prepare (rate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (0, i, 1.5f * std::sin (0.01f * (float) i));

            processor.processBlock (buffer, midi);
            ASSERT_TRUE (allSamplesFinite (buffer));
            ASSERT_LE (buffer.getMagnitude (0, 0, blockSize), 1.0f / std::tanh (2.5f) + 1.0e-6f);
        }
    }
}

// An infinity or NaN placed at sample 1000 is compared against a second processor that gets the
// same sine without it.
TEST_F (HostileInput, RecoversFromNonFiniteSamplesOnceTheInputIsFiniteAgain)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto poison : { infinity, -infinity, nan })
    {
        SCOPED_TRACE (poison);
        prepare (44100.0);
        const auto music = sine (4096, 0.5f);

        CeiloraAudioProcessor clean;
        clean.prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> cleanBuffer (2, 4096);
        cleanBuffer.copyFrom (0, 0, music.data(), 4096);
        cleanBuffer.copyFrom (1, 0, music.data(), 4096);
        clean.processBlock (cleanBuffer, midi);

        auto poisoned = music;
        poisoned[1000] = poison;
        const auto output = process (poisoned);

        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_TRUE (std::isfinite (output[i])) << "sample " << i;

        // Well after the poisoned sample has left the look-ahead delay, the channel sounds as if
        // that one sample had been silent.
        EXPECT_NEAR (output[4000], cleanBuffer.getSample (0, 4000), 1.0e-6f);
        // A non-zero sample at 3000 shows that the channel was not muted to get rid of the
        // poisoned value.
        EXPECT_GT (std::abs (output[3000]), 0.0f);

        // The input meter still flags the non-finite sample as a clip, while its RMS reading stays
        // finite.
        EXPECT_TRUE (processor.inputMeterSource.isClipped (0));
        EXPECT_TRUE (std::isfinite (processor.inputMeterSource.rmsLevel (0)));
    }
}

TEST_F (HostileInput, LimitsHugeFiniteSamplesOfAlternatingSignToTheCeiling)
{
    // Neighbours near the float range's ends, of opposite sign, pass through the look-ahead's
    // interpolation: at a whole-sample delay (0 ms, 48 samples at 1 ms) and a fractional one.
    for (const auto lookahead : { 0.0f, 1.0f, 2.51f })
    {
        // At 48 kHz, 2.51 ms is 120.48 samples, so the delay line must blend two neighbours of
        // opposite sign.
        SCOPED_TRACE ("lookahead " + std::to_string (lookahead) + " ms");
        prepare (48000.0);
        set ("lookahead", lookahead);

        std::vector<float> input (512);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();

        const auto output = process (input);

        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_TRUE (std::isfinite (output[i]) && std::abs (output[i]) <= 1.0f / std::tanh (2.5f) + 1.0e-6f)
                << "sample " << i << " came out as " << output[i];
    }
}

// With no look-ahead, every finite sample must equal the fixture's saturate of its input at the
// current soft value, exactly. This shows the guard against non-finite values leaves finite ones
// unaltered.
TEST_F (HostileInput, KeepsFiniteAudioBitExactAroundTheNonFiniteGuard)
{
    prepare (48000.0);
    set ("lookahead", 0.0f);
    const auto soft = valueOf ("soft");
    const auto input = sine (256, 0.3f);

    const auto output = process (input);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (output[i], saturate (input[i], soft)) << "sample " << i;
}

TEST_F (HostileInput, DoesNotSlowDownInTheLongSilenceAfterLoudAudio)
{
    prepare (48000.0);
    set ("release", 5.0f);

    // The processor's own CPU time, the least of a few rounds: other processes on a busy machine
    // neither add to it nor make one slow round decide.
    const auto threadSeconds = []
    {
        timespec now {};
        // CLOCK_THREAD_CPUTIME_ID counts only this thread's CPU time, and processBlock runs on
        // this thread.
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    };

    // The buffer is refilled before every block, since processBlock writes its output in place;
    // the lambda returns the fastest of three rounds of numBlocks blocks.
    const auto timeBlocks = [this, &threadSeconds] (float amplitude, int numBlocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        auto fastest = std::numeric_limits<double>::max();

        for (int round = 0; round < 3; ++round)
        {
            const auto start = threadSeconds();

            for (int block = 0; block < numBlocks; ++block)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (channel, i, amplitude * std::sin (0.02f * (float) i));

                processor.processBlock (buffer, midi);
            }

            fastest = std::min (fastest, threadSeconds() - start);
        }

        return fastest;
    };

    const auto loud = timeBlocks (1.0f, 150);

    // After loud audio the envelope decays towards zero; a 5 ms release reaches the subnormal
    // range within a few thousand samples of silence, where it would stay for a long time.
    const auto silent = timeBlocks (0.0f, 150);

    // The silent run may take up to three times the loud one plus 2 ms, which leaves room for
    // timer noise on runs this short.
    EXPECT_LT (silent, 3.0 * loud + 0.002) << "loud " << loud << " s, silent " << silent << " s";
}

/*
 * Exercises LevelMeterSource, which keeps each channel's RMS, held peak, overall peak, clip latch
 * and reduction value from measured audio blocks. Each test first sizes the source with
 * resize(channels, window), then pushes blocks through measureBlock and reads levels back per
 * channel. hasNewData and clearNewData bracket each change a meter would redraw for. Several tests
 * rely on timing: a peak is held for the hold time passed to applyMeasurement, and decayIfIdle
 * acts only once 100 ms have passed since the last block or decay. The last test runs resize and
 * measureBlock on a second thread while the main thread reads.
 */
#include "meters/LevelMeterSource.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace
{
    // Fills every channel of a fresh buffer with one value, so each channel's peak and RMS both
    // equal its magnitude; for example, 0.5 gives peak 0.5 and RMS 0.5.
    juce::AudioBuffer<float> constantBlock (int numChannels, float value, int numSamples = 64)
    {
        juce::AudioBuffer<float> block (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), value, numSamples);

        return block;
    }

    void waitPastIdleThreshold()
    {
        // 110 ms leaves a 10 ms margin above the 100 ms idle threshold that decayIfIdle checks.
        std::this_thread::sleep_for (std::chrono::milliseconds (110));
    }
}

TEST (LevelMeterSource, StartsEmptyAndGrowsNeutralRecords)
{
    LevelMeterSource source;
    // A new source reports news before anything has changed, and resizing raises the flag again
    // after it was cleared.
    EXPECT_EQ (source.channelCount(), 0);
    EXPECT_TRUE (source.hasNewData());

    source.clearNewData();
    source.resize (2, 8);

    EXPECT_EQ (source.channelCount(), 2);
    EXPECT_EQ (source.rmsLevel (0), 0.0f);
    EXPECT_EQ (source.peakLevel (0), 0.0f);
    EXPECT_EQ (source.peakOverallLevel (0), 0.0f);
    EXPECT_FALSE (source.isClipped (0));
    // On a valid channel, reduction reads 1.0, meaning none; for any index outside 0 to
    // channelCount - 1 it reads -1.0, while peakLevel throws std::out_of_range for the same index.
    EXPECT_EQ (source.reductionLevel (0), 1.0f);
    EXPECT_EQ (source.reductionLevel (2), -1.0f);
    EXPECT_EQ (source.reductionLevel (-1), -1.0f);
    EXPECT_TRUE (source.hasNewData());
    EXPECT_THROW (source.peakLevel (2), std::out_of_range);
}

TEST (LevelMeterSource, HoldsANewPeakForHalfASecond)
{
    LevelMeterSource::ChannelData record;
    const juce::int64 t = 10'000;

    // The arguments are the time in ms, the block's peak, its RMS and the hold time; a new higher
    // peak sets holdUntilMs to now plus the hold, here 10'000 + 500.
    record.applyMeasurement (t, 0.5f, 0.1f, 500);
    EXPECT_EQ (record.peak.load(), 0.5f);
    EXPECT_EQ (record.holdUntilMs.load(), t + 500);

    // 100 ms later the lower 0.2 falls within the hold, so 0.5 stays; at 600 ms the hold has
    // passed and the peak drops to the current 0.2, while peakOverall keeps 0.5.
    record.applyMeasurement (t + 100, 0.2f, 0.1f, 500);
    EXPECT_EQ (record.peak.load(), 0.5f);

    record.applyMeasurement (t + 600, 0.2f, 0.1f, 500);
    EXPECT_EQ (record.peak.load(), 0.2f);
    EXPECT_EQ (record.peakOverall.load(), 0.5f);
}

TEST (LevelMeterSource, LatchesClipsAboveFullScaleOnly)
{
    struct Case
    {
        const char* description;
        float sample;
        bool clips;
        float peak, peakOverall;
    };

    // Each case measures one block, then a silent one, so the clip must stay latched after the
    // overload ends. The held peak is clamped to 1.0 but the overall peak keeps the true magnitude
    // (1.2 for a -1.2 sample), and exactly 1.0 does not clip.
    const Case cases[] {
        { "exactly full scale", 1.0f,  false, 1.0f, 1.0f },
        { "negative overload",  -1.2f, true,  1.0f, 1.2f },
        { "half scale",         0.5f,  false, 0.5f, 0.5f },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        LevelMeterSource source;
        // A window of 0 blocks makes the RMS that of the last block alone.
        source.resize (1, 0);

        source.measureBlock (constantBlock (1, testCase.sample));
        source.measureBlock (constantBlock (1, 0.0f));

        EXPECT_EQ (source.isClipped (0), testCase.clips);
        EXPECT_EQ (source.peakLevel (0), testCase.peak);
        EXPECT_EQ (source.peakOverallLevel (0), testCase.peakOverall);
    }
}

TEST (LevelMeterSource, AveragesRmsOverItsWindowOfBlocks)
{
    LevelMeterSource source;
    source.resize (1, 8);

    // Eight blocks fill the window of eight with a mean square of 0.25 each.
    for (int block = 0; block < 8; ++block)
        source.measureBlock (constantBlock (1, 0.5f));

    EXPECT_FLOAT_EQ (source.rmsLevel (0), 0.5f);

    // The silent block replaces one of the eight, leaving seven blocks of 0.25: sqrt(7 × 0.25 / 8)
    // = sqrt(0.21875) ≈ 0.4677.
    source.measureBlock (constantBlock (1, 0.0f));
    EXPECT_NEAR (source.rmsLevel (0), std::sqrt (7.0f * 0.25f / 8.0f), 1.0e-6f);
    EXPECT_NEAR (source.rmsLevel (0), 0.4677f, 1.0e-4f);
}

TEST (LevelMeterSource, ShowsTheLastBlocksClampedRmsWithoutAWindow)
{
    LevelMeterSource source;
    source.resize (1, 0);

    source.measureBlock (constantBlock (1, 0.25f));
    EXPECT_FLOAT_EQ (source.rmsLevel (0), 0.25f);

    // A constant 3.0 has RMS 3.0, which is reported clamped to full scale.
    source.measureBlock (constantBlock (1, 3.0f));
    EXPECT_EQ (source.rmsLevel (0), 1.0f);
}

TEST (LevelMeterSource, CountsEmptyAndClearedBlocksAsSilence)
{
    LevelMeterSource source;
    source.resize (2, 0);
    source.measureBlock (constantBlock (2, 0.25f));

    juce::AudioBuffer<float> cleared (2, 64);
    cleared.clear();
    // A zero-sample block counts as silence and drops the windowless RMS to 0, as the cleared
    // 64-sample block does on channel 1 below; the held peak of 0.25 survives both.
    source.measureBlock (juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (source.rmsLevel (0), 0.0f);

    source.measureBlock (constantBlock (2, 0.25f));
    source.measureBlock (cleared);
    EXPECT_EQ (source.rmsLevel (1), 0.0f);
    EXPECT_EQ (source.peakLevel (1), 0.25f);
}

TEST (LevelMeterSource, MeasuresOnlyTheChannelsBothSidesHave)
{
    LevelMeterSource source;
    source.resize (2, 0);

    // A block with fewer channels than the source leaves the other channels untouched; a block
    // with more channels is measured only on the source's first two.
    source.measureBlock (constantBlock (1, 0.5f));
    EXPECT_EQ (source.peakLevel (0), 0.5f);
    EXPECT_EQ (source.peakLevel (1), 0.0f);

    source.measureBlock (constantBlock (4, 0.75f));
    EXPECT_EQ (source.peakLevel (1), 0.75f);
}

TEST (LevelMeterSource, ResetsOverallPeaksAndClipLightsOnRequest)
{
    LevelMeterSource source;
    source.resize (2, 0);
    source.measureBlock (constantBlock (2, 1.5f));

    // After the reset the overall peak reads -100, below any level, so the next block's 0.1
    // becomes the overall peak.
    source.resetPeakOverall();
    source.resetClipFlags();

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (source.peakOverallLevel (channel), -100.0f);
        EXPECT_FALSE (source.isClipped (channel));
    }

    source.measureBlock (constantBlock (2, 0.1f));
    EXPECT_FLOAT_EQ (source.peakOverallLevel (0), 0.1f);
}

TEST (LevelMeterSource, KeepsPeaksButRestartsRmsOnResize)
{
    LevelMeterSource source;
    source.resize (2, 4);

    for (int block = 0; block < 4; ++block)
        source.measureBlock (constantBlock (2, 1.25f));

    source.clearNewData();
    // Resizing keeps the held peak (1.25 clamped to 1.0), the overall peak and the clip latch,
    // restarts the RMS at 0 and flags news; a channel added by resize starts neutral.
    source.resize (2, 9);

    EXPECT_TRUE (source.hasNewData());
    EXPECT_EQ (source.peakLevel (0), 1.0f);
    EXPECT_EQ (source.peakOverallLevel (1), 1.25f);
    EXPECT_TRUE (source.isClipped (1));
    EXPECT_EQ (source.rmsLevel (0), 0.0f);

    source.resize (3, 9);
    EXPECT_EQ (source.peakOverallLevel (1), 1.25f);
    EXPECT_EQ (source.peakOverallLevel (2), 0.0f);
    EXPECT_FALSE (source.isClipped (2));
}

TEST (LevelMeterSource, DecaysOnceAfterAHundredIdleMilliseconds)
{
    LevelMeterSource source;
    // Two blocks of 0.5 fill a window of two; the overall peak is reset so the decay's effect on
    // it shows.
    source.resize (1, 2);
    source.measureBlock (constantBlock (1, 0.5f));
    source.measureBlock (constantBlock (1, 0.5f));
    source.resetPeakOverall();
    source.clearNewData();

    // Right after a block, decayIfIdle does nothing and flags no news.
    source.decayIfIdle();
    EXPECT_FALSE (source.hasNewData()) << "a block arrived less than 100 ms ago";

    waitPastIdleThreshold();
    // Once idle, one decay step adds a silent block to the window: sqrt((0.25 + 0) / 2) ≈ 0.354.
    // The overall peak rises from -100 to 0, the held peak stays 0.5 and reduction stays 1.
    source.decayIfIdle();
    EXPECT_TRUE (source.hasNewData());
    EXPECT_NEAR (source.rmsLevel (0), std::sqrt (0.25f / 2.0f), 1.0e-6f);
    EXPECT_EQ (source.peakOverallLevel (0), 0.0f);
    EXPECT_EQ (source.peakLevel (0), 0.5f) << "the peak is still held";
    EXPECT_EQ (source.reductionLevel (0), 1.0f);

    source.clearNewData();
    // The idle time is now counted from the decay itself, so a second call right after does
    // nothing.
    source.decayIfIdle();
    EXPECT_FALSE (source.hasNewData()) << "a decay ran less than 100 ms ago";
}

TEST (LevelMeterSource, ShowsNaNAudioAsAnOverloadInsteadOfPoisoningItsLevels)
{
    LevelMeterSource source;
    source.resize (1, 4);

    auto block = constantBlock (1, 0.5f);
    // One NaN sample in an otherwise 0.5 block must latch the clip and keep the RMS finite; four
    // clean blocks then refill the window of four and bring the RMS back to exactly 0.5.
    block.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
    source.measureBlock (block);

    EXPECT_TRUE (source.isClipped (0));
    EXPECT_TRUE (std::isfinite (source.rmsLevel (0)));

    for (int i = 0; i < 4; ++i)
        source.measureBlock (constantBlock (1, 0.5f));

    EXPECT_FLOAT_EQ (source.rmsLevel (0), 0.5f);
}

TEST (LevelMeterSource, LetsAMeterReadWhileTheHostReprepares)
{
    LevelMeterSource source;
    source.resize (2, 8);
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int round = 0; round < 2000; ++round)
        {
            // The host alternates between 1 and 2 channels and windows of 1 to 17 blocks, always
            // feeding a 2-channel block of 0.5, so channel 0's RMS plus peak stays near 1.0, under
            // the 1.5 checked.
            source.resize (round % 2 == 0 ? 2 : 1, 1 + round % 17);
            source.measureBlock (constantBlock (2, 0.5f, 16));
        }

        done = true;
    });

    // Channel 0 exists before and after every resize, and nothing reduced it.
    int reductionsSeen = 0;

    while (! done)
    {
        // These reads race the host's resizes on purpose; each reading must still stay within
        // bounds.
        for (int channel = 0; channel < source.channelCount() && channel < 1; ++channel)
            EXPECT_LE (source.rmsLevel (channel) + source.peakLevel (channel), 1.5f);

        // A reduction other than 1.0 on channel 0 could only come from a value read in the middle
        // of a resize.
        if (! juce::exactlyEqual (source.reductionLevel (0), 1.0f))
            ++reductionsSeen;
    }

    host.join();
    EXPECT_EQ (reductionsSeen, 0) << "a meter painting mid-resize would have shown a full-height reduction bar";
}

// The parts of ceilora-render that need no plug-in: reading its command line, searching for a
// loudness target's settings and measuring loudness.

#include "CommandLine.h"
#include "LoudnessMeter.h"
#include "TargetSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
    /** A stand-in for rendering: the peak-to-loudness ratio falls steadily with the threshold,
        as a limiter's does, and every threshold asked for is recorded. */
    struct ModelledRenders
    {
        // The three figures the model is built from: the loudness at threshold 0, and a
        // peak-to-loudness ratio that starts at ratioAtTop there and changes by ratioPerDecibel
        // for each decibel of threshold.
        double loudnessAtTop, ratioAtTop, ratioPerDecibel;
        // Every threshold handed to the callback, in order and with repeats kept, so a search's
        // numRenders can be checked against its size.
        std::vector<int> asked;

        // Thresholds count hundredths of a decibel, as the division by 100 treats them. With
        // ratioAtTop 20 and ratioPerDecibel 0.7, a threshold of -1000 (10 dB down) gives 20 - 7 =
        // 13 dB.
        double ratioAt (int threshold) const  { return ratioAtTop + ratioPerDecibel * threshold / 100.0; }

        // Returns one trial for each threshold asked, in the same order, as the search's callback
        // must.
        std::vector<TargetSearch::Trial> operator() (const std::vector<int>& thresholds)
        {
            std::vector<TargetSearch::Trial> trials;

            for (const auto threshold : thresholds)
            {
                asked.push_back (threshold);
                // Lowering the threshold lowers the loudness by 0.3 dB per decibel: -10 LUFS at
                // the top, -13 at -1000.
                const auto loudness = loudnessAtTop + 0.3 * threshold / 100.0;
                // The second value is the loudness plus the ratio, so it reads as the render's
                // peak. At -1000 in the first case below: -13 + 13 = 0.
                trials.push_back ({ loudness, loudness + ratioAt (threshold) });
            }

            return trials;
        }
    };
}

TEST (TargetSearchTests, FindsTheHighestThresholdThatMeetsTheTargetInFewRounds)
{
    struct Case
    {
        double target, ceiling, ratioAtTop, ratioPerDecibel;
        int rendersPerRound;
    };

    const Case cases[] {
        { -14.0, -1.0, 20.0, 0.70, 2 },
        { -16.0, -1.0, 17.3, 0.45, 2 },
        { -14.0, -1.0, 20.0, 0.70, 1 },
        { -23.0, -2.0, 30.0, 1.00, 3 },
        { -9.0,  -0.1, 14.0, 0.33, 2 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE ("target " + std::to_string (testCase.target) + ", " + std::to_string (testCase.rendersPerRound) + " per round");
        ModelledRenders renders { -10.0, testCase.ratioAtTop, testCase.ratioPerDecibel, {} };
        TargetSearch::Choice choice;

        const auto result = TargetSearch (testCase.target, testCase.ceiling, testCase.rendersPerRound)
                                .find ([&renders] (const std::vector<int>& t) { return renders (t); }, choice);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto allowed = testCase.ceiling - TargetSearch::ceilingMargin - testCase.target;
        // The chosen threshold keeps the ratio within what ceiling, margin and target allow.
        EXPECT_LE (renders.ratioAt (choice.threshold), allowed) << "the chosen threshold breaks the ceiling";
        // One hundredth higher breaks that, so the search found the highest threshold that works
        // and not merely one that does.
        EXPECT_GT (renders.ratioAt (choice.threshold + 1), allowed) << "a higher threshold would have met the target with less limiting";

        // The model's loudness at the chosen threshold. Adding the trim, in hundredths, must land
        // on the target to within about one hundredth of rounding.
        const auto loudness = -10.0 + 0.3 * choice.threshold / 100.0;
        EXPECT_NEAR (loudness + choice.trim / 100.0, testCase.target, 0.011);
        // After the trim the peak must still lie under the ceiling itself, not just under the
        // ceiling less the margin.
        EXPECT_LE (loudness + renders.ratioAt (choice.threshold) + choice.trim / 100.0, testCase.ceiling);

        // Halving the 24 dB range down to hundredths takes 12 renders one after another.
        EXPECT_LE (choice.numRounds, testCase.rendersPerRound > 1 ? 6 : 9);
        // numRenders counts each threshold passed to the callback, repeats included.
        EXPECT_EQ (choice.numRenders, (int) renders.asked.size());
    }
}

// A search again under a lower ceiling (an encoder's overshoot taken out) starts from what the
// first search measured: the same answer as from scratch, with fewer thresholds new to render.
TEST (TargetSearchTests, StartsASearchAgainFromTheThresholdsAlreadyMeasured)
{
    // Each overshoot lowers the ceiling by that many decibels; the target stays -14 LUFS.
    for (const auto overshoot : { 0.05, 0.3, 0.8 })
    {
        SCOPED_TRACE ("ceiling lowered by " + std::to_string (overshoot) + " dB");
        // A limiter's ratio flattens as the threshold falls: a curve the straight line misjudges.
        std::vector<int> asked;
        // Deterministic, so the same threshold always gives the same trial. That lets a
        // re-evaluation stand in for a measurement the first search made.
        const auto evaluate = [&asked] (const std::vector<int>& thresholds)
        {
            std::vector<TargetSearch::Trial> trials;

            for (const auto threshold : thresholds)
            {
                asked.push_back (threshold);
                const auto loudness = -10.0 + 0.3 * threshold / 100.0;
                // The ratio is 12 + 8·e^(t/600): 20 dB at the top, about 13.1 dB at -1200, so the
                // threshold for -14 LUFS under -1 dBTP lies near -1200.
                trials.push_back ({ loudness, loudness + 12.0 + 8.0 * std::exp (threshold / 600.0) });
            }

            return trials;
        };

        TargetSearch::Choice first, fromScratch, again;
        // The first search at the original ceiling. Its thresholds land in asked.
        ASSERT_TRUE (TargetSearch (-14.0, -1.0, 2).find (evaluate, first).wasOk());

        // Maps each threshold the first search measured to its trial. A threshold asked twice is
        // simply written twice with the same trial.
        std::map<int, TargetSearch::Trial> known;
        const auto firstAsked = asked;
        // This call also appends to asked, which is why each later count starts from asked.size()
        // taken afterwards.
        const auto trials = evaluate (firstAsked);

        for (size_t i = 0; i < firstAsked.size(); ++i)
            known[firstAsked[i]] = trials[i];

        // Those of each search that the first did not measure.
        const auto countNew = [&] (size_t from)
        {
            // Counts, from index from onward, the thresholds that known lacks. The cast gives the
            // iterator arithmetic a signed offset.
            return std::count_if (asked.begin() + (long) from, asked.end(), [&known] (int t) { return known.count (t) == 0; });
        };

        // The same target and renders per round, under the lowered ceiling. The one object serves
        // both the scratch and the seeded search.
        const TargetSearch lower (-14.0, -1.0 - overshoot, 2);
        const auto startOfScratch = asked.size();
        // The reference search, with nothing known.
        ASSERT_TRUE (lower.find (evaluate, fromScratch).wasOk());
        const auto newFromScratch = countNew (startOfScratch);
        const auto startOfAgain = asked.size();
        // Seeded with the first search's measurements. It must choose the same threshold and trim
        // as from scratch.
        ASSERT_TRUE (lower.find (evaluate, again, known).wasOk());
        EXPECT_EQ (again.threshold, fromScratch.threshold);
        EXPECT_EQ (again.trim, fromScratch.trim);
        // Strictly fewer new thresholds; equal would mean the known trials did not help.
        EXPECT_LT (countNew (startOfAgain), newFromScratch);
    }
}

TEST (TargetSearchTests, RefusesTargetsNoThresholdOrTrimReaches)
{
    struct Case
    {
        const char* what;
        double target, loudnessAtTop, ratioAtTop;
        const char* expectedStart;
    };

    // First case: 24 dB down, the ratio has only fallen from 30 to 27.6 dB, far above the 4 dB
    // that -5 LUFS under -1 dBTP leaves. Second case: at the top the loudness is -60, so -5 LUFS
    // needs 55 dB of trim, and lower thresholds only make the render quieter.
    const Case cases[] {
        { "peaks too far over the loudness", -5.0, -10.0, 30.0, "cannot reach -5.0 LUFS under -1.0 dBTP: even at the lowest threshold" },
        { "a trim past +24 dB",              -5.0, -60.0,  2.0, "cannot reach -5.0 LUFS under -1.0 dBTP: it needs a trim of" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        ModelledRenders renders { testCase.loudnessAtTop, testCase.ratioAtTop, 0.1, {} };
        TargetSearch::Choice choice;
        // Only the start of the message is fixed; the figures after it are left to the search.
        const auto result = TargetSearch (testCase.target, -1.0, 2).find ([&renders] (const std::vector<int>& t) { return renders (t); }, choice);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith (testCase.expectedStart)) << result.getErrorMessage();
    }

    TargetSearch::Choice choice;
    // Default-constructed trials for every threshold stand for renders with no gated loudness. The
    // search must give the whole message below.
    const auto silent = TargetSearch (-14.0, -1.0, 2).find ([] (const std::vector<int>& t)
                                                            { return std::vector<TargetSearch::Trial> (t.size()); }, choice);
    EXPECT_EQ (silent.getErrorMessage(), "cannot reach -14.0 LUFS under -1.0 dBTP: the render is too short or silent for a gated loudness");
}

TEST (TargetSearchTests, KeepsTheTopThresholdWhenItAlreadyMeetsTheTarget)
{
    // A peak of -20 + 8 = -12 dBTP at the top. Reaching -14 LUFS needs +6 dB, a trim of 600, which
    // puts the peak at -6, under -1. No lower threshold is needed, and one round settles it.
    ModelledRenders renders { -20.0, 8.0, 0.5, {} };
    TargetSearch::Choice choice;
    ASSERT_TRUE (TargetSearch (-14.0, -1.0, 2).find ([&renders] (const std::vector<int>& t) { return renders (t); }, choice).wasOk());
    EXPECT_EQ (choice.threshold, 0);
    EXPECT_EQ (choice.trim, 600);
    EXPECT_EQ (choice.numRounds, 1);
}

//==============================================================================
namespace
{
    // Feeds the whole buffer in one call and then reads the result.
    Loudness measure (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        LoudnessMeter meter (audio.getNumChannels(), sampleRate);
        meter.add (audio.getArrayOfReadPointers(), audio.getNumSamples());
        return meter.getLoudness();
    }

    // The channels from activeChannels upward stay silent, as clear() left them. The phase is in
    // radians and is added to every sample.
    juce::AudioBuffer<float> tone (int numChannels, int activeChannels, double seconds, double sampleRate, double frequency,
                                   float peak, double phase = 0.0)
    {
        // The length is truncated to whole samples: 0.3 s at 48 kHz gives 14400.
        juce::AudioBuffer<float> audio (numChannels, (int) (seconds * sampleRate));
        audio.clear();

        for (int channel = 0; channel < activeChannels; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate + phase));

        return audio;
    }
}

// BS.1770 defines its scale so that a 0 dBFS 1 kHz sine in one channel reads -3.01 LUFS (its
// K-weighting passes 1 kHz at close to unity), and the same in both channels twice that power.
TEST (LoudnessMeterTests, ReadsSinesAtTheLoudnessTheStandardDefines)
{
    struct Case
    {
        int numChannels, activeChannels;
        float peak;
        double sampleRate, expectedLufs;
    };

    // A peak of 0.1 is -20 dB, so -3.01 - 20 = -23.01. A mono peak of 0.5 is -6.02 dB, so -9.03.
    const Case cases[] {
        { 2, 1, 1.0f,  48000.0, -3.01 },
        { 2, 2, 1.0f,  48000.0,  0.00 },
        { 2, 1, 0.1f,  44100.0, -23.01 },
        { 1, 1, 0.5f,  96000.0, -9.03 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (std::to_string (testCase.activeChannels) + " of " + std::to_string (testCase.numChannels) + " channels at "
                      + std::to_string (testCase.sampleRate) + " Hz");
        const auto loudness = measure (tone (testCase.numChannels, testCase.activeChannels, 5.0, testCase.sampleRate, 1000.0, testCase.peak),
                                       testCase.sampleRate);
        ASSERT_TRUE (loudness.integratedLufs.has_value());
        EXPECT_NEAR (*loudness.integratedLufs, testCase.expectedLufs, 0.02);
        ASSERT_TRUE (loudness.rangeLu.has_value());
        EXPECT_NEAR (*loudness.rangeLu, 0.0, 0.05) << "a steady tone has no loudness range";
    }
}

// A sine at a quarter of the sample rate, sampled 45 degrees off its crests, never has a sample
// above 0.707 of its peak: the sample peak reads -3.01 dB, the true peak the sine's own.
TEST (LoudnessMeterTests, FindsThePeakBetweenTheSamples)
{
    // At 48 kHz a 12 kHz sine advances a quarter turn per sample. Starting at π/4, every sample is
    // ±0.707, never ±1.
    const auto loudness = measure (tone (2, 2, 1.0, 48000.0, 12000.0, 1.0f, juce::MathConstants<double>::pi / 4.0), 48000.0);
    EXPECT_NEAR (loudness.samplePeakDecibels, -3.01, 0.01);
    EXPECT_NEAR (loudness.truePeakDecibels, 0.0, 0.6);
    EXPECT_GT (loudness.truePeakDecibels, -0.6) << "the true peak missed the crests between the samples";
}

TEST (LoudnessMeterTests, SaysWhyAFigureIsMissing)
{
    struct Case
    {
        const char* what;
        double seconds;
        float peak;
        const char* integratedMissing;
        const char* rangeMissing;
    };

    // 0.3 s is shorter than one 0.4 s block, so there is no integrated loudness. 1 s holds blocks
    // for it but not the 3 s a range needs. Silence fails the -70 LUFS gate for both.
    const Case cases[] {
        { "a blip",          0.3, 0.5f, "too short (under 0.4 s)",                  "too short (under 3 s)" },
        { "a second",        1.0, 0.5f, nullptr,                                     "too short (under 3 s)" },
        { "silence",         5.0, 0.0f, "silent (nothing above the -70 LUFS gate)", "silent (nothing above the -70 LUFS gate)" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        const auto loudness = measure (tone (2, 2, testCase.seconds, 48000.0, 440.0, testCase.peak), 48000.0);
        EXPECT_EQ (loudness.integratedLufs.has_value(), testCase.integratedMissing == nullptr);
        EXPECT_EQ (loudness.integratedMissing, juce::String (testCase.integratedMissing));
        // No case here is long and loud enough for a range, so it is absent in all three.
        EXPECT_FALSE (loudness.rangeLu.has_value());
        EXPECT_EQ (loudness.rangeMissing, juce::String (testCase.rangeMissing));
    }
}

//==============================================================================
TEST (CommandLineTests, ReadsTheDeliveryOptions)
{
    RenderOptions options;
    // Options take their value as the next argument. --no-align clears aligned, and --json sets
    // json.
    ASSERT_TRUE (CommandLine::parse ({ "a.wav", "--target-lufs", "-14", "--ceiling", "-1.5", "--jobs", "3", "--json", "--no-align" }, options).wasOk());
    EXPECT_EQ (options.targetLufs, -14.0);
    EXPECT_EQ (options.ceilingDbtp, -1.5);
    EXPECT_EQ (options.jobs, 3);
    EXPECT_TRUE (options.json);
    EXPECT_FALSE (options.aligned);

    RenderOptions joined;
    // The option=value form. For --set, the text after the first '=' splits again at its own '='
    // into id and value.
    ASSERT_TRUE (CommandLine::parse ({ "a.wav", "--target-lufs=-16", "--set=lookahead=3", "--jobs=2", "--version" }, joined).wasOk());
    EXPECT_EQ (joined.targetLufs, -16.0);
    ASSERT_EQ (joined.settings.size(), 1u);
    EXPECT_EQ (joined.settings[0].id, "lookahead");
    EXPECT_EQ (joined.settings[0].value, "3");
    EXPECT_EQ (joined.jobs, 2);
    EXPECT_TRUE (joined.showVersion);

    RenderOptions batch;
    // Two inputs with --output-dir make a batch. Relative paths resolve against the working
    // directory.
    ASSERT_TRUE (CommandLine::parse ({ "a.wav", "sub/b.flac", "--output-dir", "out" }, batch).wasOk());
    const auto here = juce::File::getCurrentWorkingDirectory();
    ASSERT_EQ (batch.batchInputs.size(), 2);
    EXPECT_EQ (batch.batchInputs[1], here.getChildFile ("sub/b.flac"));
    // The output keeps the input's name and extension, adds "-ceilora", and goes in the output
    // folder.
    EXPECT_EQ (CommandLine::getOutputInFolder (batch.batchInputs[1], batch.outputFolder), here.getChildFile ("out/b-ceilora.flac"));

    RenderOptions formats;
    ASSERT_TRUE (CommandLine::parse ({ "a.wav", "--output-dir", "out", "--format", "MP3", "--rate", "44100", "--bitrate", "192",
                                       "--channels", "2", "--dither", "none" }, formats).wasOk());
    // --format sets the extension, lower-cased, even with one input.
    EXPECT_EQ (formats.output, here.getChildFile ("out/a-ceilora.mp3"));
    EXPECT_EQ (formats.sampleRate, 44100);
    EXPECT_EQ (formats.bitrateKbps, 192);
    EXPECT_EQ (formats.numChannels, 2);
    EXPECT_FALSE (formats.dither);

    // A named target gives both halves; the explicit options override either, wherever they stand.
    struct Target
    {
        juce::StringArray arguments;
        double lufs, ceiling;
    };

    // Target names match regardless of case, and the = form works too. An explicit --ceiling or
    // --target-lufs wins whether it comes before or after --target.
    const Target targets[] {
        { { "a.wav", "--target", "ebu-r128" },                           -23.0, -1.0 },
        { { "a.wav", "--target", "atsc-a85" },                           -24.0, -2.0 },
        { { "a.wav", "--target", "Podcast" },                            -16.0, -1.0 },
        { { "a.wav", "--target=streaming" },                             -14.0, -1.0 },
        { { "a.wav", "--ceiling", "-3", "--target", "atsc-a85" },        -24.0, -3.0 },
        { { "a.wav", "--target", "ebu-r128", "--target-lufs", "-20" },   -20.0, -1.0 },
    };

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.arguments.joinIntoString (" ").toStdString());
        RenderOptions named;
        ASSERT_TRUE (CommandLine::parse (target.arguments, named).wasOk());
        EXPECT_EQ (named.targetLufs, target.lufs);
        EXPECT_EQ (named.ceilingDbtp, target.ceiling);
    }

    struct Case
    {
        juce::StringArray arguments;
        const char* expectedError;
    };

    // Each refusal is compared in full, so any change to these messages must change the test too.
    const Case cases[] {
        { { "a.wav", "--target", "podcast", "--no-loudness" },           "--target measures the loudness; leave out --no-loudness" },
        { { "a.wav", "--quality", "11" },                               "--quality must be from 0 to 10; got \"11\"" },
        { { "a.wav", "--channels", "6" },                               "--channels is 1 or 2; got \"6\"" },
        { { "a.wav", "--output-dir", "out", "--format", "m4a" },        "--format must be one of wav rf64 w64 aif aiff flac mp3 opus ogg; got \"m4a\"" },
        { { "a.wav", "--target-lufs", "loud" },                         "--target-lufs must be a loudness from -70 to 0 LUFS; got \"loud\"" },
        { { "a.wav", "--target-lufs", "3" },                            "--target-lufs must be a loudness from -70 to 0 LUFS; got \"3\"" },
        { { "a.wav", "--ceiling", "1" },                                "--ceiling must be a true peak from -24 to 0 dBTP; got \"1\"" },
        { { "a.wav", "--target-lufs", "-14", "--no-loudness" },          "--target-lufs measures the loudness; leave out --no-loudness" },
        { { "a.wav", "--jobs", "0" },                                   "--jobs must be a whole number from 1 to 256; got \"0\"" },
        { { "a.wav", "--target-lufs", "-14", "--set", "Trim=2" },       "--target-lufs chooses threshold and trim itself; leave out --set trim" },
        { { "--output-dir", "out" },                                    "--output-dir needs at least one input file (see --help)" },
        { { "a.wav", "--output-dir", "out", "--plot", "a.png" },        "--plot draws a single render; leave it out with --output-dir" },
        { { "a.wav", "--json=yes" },                                    "--json takes no value (see --help)" },
        { { "a.wav", "--ceiling=" },                                    "--ceiling must be a true peak from -24 to 0 dBTP; got \"\"" },
        { { "a.wav", "b.wav", "c.wav" },                                "too many files: give an input and an output, or several inputs with --output-dir (see --help)" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.arguments.joinIntoString (" ").toStdString());
        RenderOptions refused;
        // getErrorMessage is compared as a whole, so a parse that wrongly succeeds shows up as an
        // empty message.
        EXPECT_EQ (CommandLine::parse (testCase.arguments, refused).getErrorMessage(), testCase.expectedError);
    }
}

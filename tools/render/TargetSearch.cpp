#include "TargetSearch.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String decibels (double value, int decimals = 2)
    {
        return juce::String (value, decimals);
    }
}

TargetSearch::TargetSearch (double targetLufs, double ceilingDbtp, int renders)
    : target (targetLufs),
      ceiling (ceilingDbtp),
      rendersPerRound (std::max (1, renders))
{
}

std::vector<int> TargetSearch::pickCandidates (const Point& meets, const Point& fails, int halfWidth, bool aimAtEstimate) const
{
    const auto low = meets.threshold + 1, high = fails.threshold - 1;
    std::vector<int> candidates;

    // A bracket this narrow is settled by rendering what is left inside it.
    if (high - low + 1 <= rendersPerRound)
    {
        for (auto threshold = low; threshold <= high; ++threshold)
            candidates.push_back (threshold);

        return candidates;
    }

    const auto fraction = std::isfinite (fails.excess) ? -meets.excess / (fails.excess - meets.excess) : 0.5;
    const auto estimate = meets.threshold + fraction * (fails.threshold - meets.threshold);

    // After a round that missed the crossing, the straight line is not to be trusted: one
    // candidate halves the bracket whatever the curve, the others follow the line.
    std::vector<double> targets;

    if (aimAtEstimate || rendersPerRound == 1)
    {
        for (int i = 0; i < rendersPerRound; ++i)
            targets.push_back (estimate + (rendersPerRound == 1 ? 0.0 : halfWidth * (2.0 * i / (rendersPerRound - 1) - 1.0)));
    }
    else
    {
        targets.push_back (0.5 * (meets.threshold + fails.threshold));

        for (int i = 1; i < rendersPerRound; ++i)
            targets.push_back (estimate + (rendersPerRound == 2 ? 0.0 : halfWidth * (2.0 * (i - 1) / (rendersPerRound - 2) - 1.0)));
    }

    for (const auto aim : targets)
    {
        auto threshold = juce::jlimit (low, high, (int) std::lround (aim));

        // Crowded against one end: move up to the next free threshold.
        while (std::find (candidates.begin(), candidates.end(), threshold) != candidates.end() && threshold < high)
            ++threshold;

        if (std::find (candidates.begin(), candidates.end(), threshold) == candidates.end())
            candidates.push_back (threshold);
    }

    return candidates;
}

juce::String TargetSearch::describeTarget() const
{
    return decibels (target, 1) + " LUFS under " + decibels (ceiling, 1) + " dBTP";
}

TargetSearch::Point TargetSearch::makePoint (int threshold, const Trial& trial) const
{
    const auto allowedRatio = ceiling - ceilingMargin - target;
    const auto excess = trial.loudnessLufs.has_value() ? trial.truePeakDbtp - *trial.loudnessLufs - allowedRatio : HUGE_VAL;
    return { threshold, excess, trial };
}

juce::Result TargetSearch::find (const Evaluate& evaluate, Choice& choice, const std::map<int, Trial>& known) const
{
    choice = {};

    const auto measure = [&] (const std::vector<int>& thresholds)
    {
        const auto trials = evaluate (thresholds);
        choice.numRenders += (int) thresholds.size();
        ++choice.numRounds;
        std::vector<Point> points;

        for (size_t i = 0; i < thresholds.size(); ++i)
            points.push_back (makePoint (thresholds[i], trials[i]));

        return points;
    };

    // Both ends at once: the top may need no more limiting than the settings' own; the bottom
    // tells whether the target can be met at all.
    const auto ends = measure ({ highestThreshold, lowestThreshold });
    auto meets = ends[1], fails = ends[0];

    if (! fails.trial.loudnessLufs.has_value())
        return juce::Result::fail ("cannot reach " + describeTarget() + ": the render is too short or silent for a gated loudness");

    if (fails.excess <= 0.0)
    {
        meets = fails;
    }
    else
    {
        if (meets.excess > 0.0)
            return juce::Result::fail ("cannot reach " + describeTarget() + ": even at the lowest threshold, "
                                       + decibels (lowestThreshold / 100.0, 0) + " dB, the true peak is "
                                       + decibels (meets.trial.truePeakDbtp - *meets.trial.loudnessLufs) + " dB over the loudness, more than the "
                                       + decibels (ceiling - target) + " dB the target leaves");

        // The highest known threshold that meets the limit and the lowest above it that fails.
        for (const auto& [threshold, trial] : known)
            if (const auto point = makePoint (threshold, trial); point.excess <= 0.0 && threshold > meets.threshold && threshold < fails.threshold)
                meets = point;

        for (const auto& [threshold, trial] : known)
        {
            if (const auto point = makePoint (threshold, trial); point.excess > 0.0 && threshold > meets.threshold && threshold < fails.threshold)
            {
                fails = point;
                break;
            }
        }

        auto halfWidth = 4;
        auto straddled = true;

        while (fails.threshold - meets.threshold > 1)
        {
            const auto candidates = pickCandidates (meets, fails, halfWidth, straddled);
            const auto points = measure (candidates);

            // The highest that meets the limit raises the bracket's floor; the lowest above it
            // that fails lowers its top.
            for (const auto& point : points)
                if (point.excess <= 0.0 && point.threshold > meets.threshold && point.threshold < fails.threshold)
                    meets = point;

            for (const auto& point : points)
                if (point.excess > 0.0 && point.threshold > meets.threshold && point.threshold < fails.threshold)
                    fails = point;

            // Candidates on both sides of the crossing: aim closer; all on one side: look wider.
            straddled = std::any_of (points.begin(), points.end(), [&] (const Point& p) { return p.threshold == meets.threshold; })
                                && std::any_of (points.begin(), points.end(), [&] (const Point& p) { return p.threshold == fails.threshold; });
            halfWidth = straddled ? std::max (1, halfWidth / 16) : halfWidth * 4;
        }
    }

    const auto loudness = *meets.trial.loudnessLufs;
    const auto trimDecibels = std::min (target - loudness, ceiling - ceilingMargin - meets.trial.truePeakDbtp);
    const auto trim = (int) std::floor (trimDecibels * 100.0 + 1.0e-9);

    if (trim < lowestTrim || trim > highestTrim)
        return juce::Result::fail ("cannot reach " + describeTarget() + ": it needs a trim of " + decibels (trimDecibels)
                                   + " dB, beyond the trim's range of " + decibels (lowestTrim / 100.0, 0) + " to +"
                                   + decibels (highestTrim / 100.0, 0) + " dB");

    choice.threshold = meets.threshold;
    choice.trim = trim;
    return juce::Result::ok();
}

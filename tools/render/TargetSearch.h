#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

/**
    Finds the threshold and trim that bring a render to a loudness target under a true-peak
    ceiling, with the least limiting that does. The trim is a pure gain after the saturation, so a
    render at threshold T with no trim, of loudness L0 and true peak P0, reaches the target L with
    a trim of L - L0, and stays under the ceiling C when P0 - L0 <= C - L. Lowering the threshold
    lowers that peak-to-loudness ratio, so the search looks for the highest threshold that meets
    it, on a grid of hundredths of a dB. Each round renders a few thresholds at once around the
    point where a straight line through the bracket's ends crosses the limit, or, when the last
    round missed the crossing, that point and the bracket's middle, and narrows the bracket
    around them, which takes far fewer rounds than halving it.
*/
class TargetSearch
{
public:
    /** What a render with no trim measured. */
    struct Trial
    {
        std::optional<double> loudnessLufs;  // empty: too short or silent for a gated loudness
        double truePeakDbtp = 0.0;
    };

    /** Renders at each threshold (in hundredths of a dB), ideally in parallel, and measures each. */
    using Evaluate = std::function<std::vector<Trial> (const std::vector<int>& thresholds)>;

    struct Choice
    {
        int threshold = 0;   // hundredths of a dB
        int trim = 0;        // hundredths of a dB
        int numRenders = 0;
        int numRounds = 0;
    };

    static constexpr int lowestThreshold = -2400, highestThreshold = 0;
    static constexpr int lowestTrim = -2400, highestTrim = 2400;

    /** Room kept under the ceiling for the output's own rounding, in dB. */
    static constexpr double ceilingMargin = 0.001;

    TargetSearch (double targetLufs, double ceilingDbtp, int rendersPerRound);

    /** Searches; fails with a one-line reason when no threshold and trim in range reach the target.
        Thresholds measured before (for another target) narrow the first bracket. */
    juce::Result find (const Evaluate& evaluate, Choice& choice, const std::map<int, Trial>& known = {}) const;

private:
    struct Point
    {
        int threshold;
        double excess;   // peak-to-loudness ratio over what the target allows, dB; <= 0 meets it
        Trial trial;
    };

    Point makePoint (int threshold, const Trial& trial) const;
    std::vector<int> pickCandidates (const Point& meets, const Point& fails, int halfWidth, bool aimAtEstimate) const;
    juce::String describeTarget() const;

    double target, ceiling;
    int rendersPerRound;
};

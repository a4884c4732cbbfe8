/*
 * Draws LevelMeter's default look and works out where each element sits: the inner area, channel
 * strips, bar, tick marks, clip light and peak number, all derived from the flags and a strip
 * rectangle. Painting runs in two passes. The background pass goes drawMeterBarsBackground, then
 * drawMeterChannelBackground, then each element's background. The live pass goes drawMeterBars,
 * drawMeterChannel, drawMeterBar, then either drawLevelBar and drawPeakLine or fillReduction.
 * ScopedColourOwner sets colourOwner for the length of a paint, so getMeterColour prefers the
 * painting meter's own colours. Bar gradients are cached per orientation and rebuilt after
 * updateMeterGradients clears them or when the colour owner changes. getLevelAreas and the hit
 * tests reuse the same geometry functions, so repaint and click areas line up with what is drawn.
 */
#include "LevelMeterLookAndFeel.h"

#include <cmath>

namespace
{
    using MeterFlags = LevelMeter::MeterFlags;
    using Rect = juce::Rectangle<float>;

    // Bottom of the level scale. gainToDecibels clamps to it, and bar lengths are rmsDb / -100 of
    // the bar, so -100 dB draws nothing and 0 dB fills the bar.
    constexpr auto levelFloorDb = -100.0f;
    // Floor and full scale of GainReduction meters and of the reduction overlay: any reduction
    // deeper than 30 dB draws as 30 dB.
    constexpr auto reductionFloorDb = -30.0f;
    // Peak line colour bands. A peak at or below -90 dB draws no line, above -5 dB it takes the
    // warn colour, and above -0.3 dB the over colour.
    constexpr auto peakLineHiddenBelowDb = -90.0f;
    constexpr auto peakLineWarnAboveDb = -5.0f;
    constexpr auto peakLineOverAboveDb = -0.3f;

    bool has (MeterFlags flags, MeterFlags bit) noexcept
    {
        return (flags & bit) != 0;
    }

    float clampedSize (float size) noexcept
    {
        // Layouts too small for their margins give negative sizes; clamping them to zero makes the
        // rectangle empty, and callers then skip drawing it.
        return std::max (0.0f, size);
    }

    /** Rounds to the nearest whole pixel, ties to even, so lines never land between rows. */
    int nearest (float value) noexcept
    {
        return (int) std::nearbyint ((double) value);
    }

    juce::Rectangle<int> nearestBox (float x, float y, float w, float h) noexcept
    {
        // Each value is rounded on its own, so the right edge is nearest(x) + nearest(w), which
        // can differ by a pixel from nearest(x + w).
        return { nearest (x), nearest (y), nearest (w), nearest (h) };
    }

    float gainToDecibels (float gain, float floorDb) noexcept
    {
        // Gain 0.5 gives 20 * log10(0.5), about -6.02 dB. Gain 1e-6 gives -120 dB, which is
        // clamped to the floor. Zero or negative gain goes straight to the floor and never reaches
        // log10(0).
        return gain > 0.0f ? std::max (20.0f * std::log10 (gain), floorDb) : floorDb;
    }

    float scaleFloor (MeterFlags flags) noexcept
    {
        return has (flags, LevelMeter::GainReduction) ? reductionFloorDb : levelFloorDb;
    }

    /** The bar's area snapped to whole pixels, one pixel inside the element's outline, so that
        repaints at 30 Hz do not shimmer at fractional edges. */
    Rect snappedBar (Rect b) noexcept
    {
        // Example b = {10.3, 20.6, 30, 100}: left 12 and top 22; width floor(40.3) - 13 = 27 and
        // height 120 - 23 = 97. Each edge thus sits one pixel inside the integer edges of b, and a
        // tiny b gives a negative size, which isEmpty rejects.
        const auto left = std::ceil (b.getX()) + 1.0f;
        const auto top = std::ceil (b.getY()) + 1.0f;
        const auto width = std::floor (b.getX() + b.getWidth()) - std::ceil (b.getX() + 2.0f);
        const auto height = std::floor (b.getY() + b.getHeight()) - (std::ceil (b.getY()) + 2.0f);
        return { left, top, width, height };
    }

    // The Compact layout interleaves n bar columns with n - 1 tick columns of equal size.
    Rect compactBarColumn (Rect inner, MeterFlags flags, int numChannels, int channel) noexcept
    {
        // Example with two channels: three slots, bars in slots 0 and 2, the tick column in slot
        // 1. One channel gets the whole area as a single slot.
        const auto slots = (float) (2 * numChannels - 1);

        if (has (flags, LevelMeter::HorizontalBars))
        {
            const auto rowHeight = inner.getHeight() / slots;
            return { inner.getX(), inner.getY() + (float) (2 * channel) * rowHeight, inner.getWidth(), clampedSize (rowHeight) };
        }

        const auto columnWidth = inner.getWidth() / slots;
        return { inner.getX() + (float) (2 * channel) * columnWidth, inner.getY(), clampedSize (columnWidth), inner.getHeight() };
    }

    // The default layout's bar and tick areas run along the same lane: with horizontal bars they
    // share left edge, right edge and height, with vertical bars top and bottom.
    struct HorizontalLane
    {
        float margin, left, right, height;
    };

    HorizontalLane defaultHorizontalLane (Rect b) noexcept
    {
        // The lower half of the strip holds the 60-pixel peak number and then the ticks, so the
        // lane starts at 60 + 3m. Its right end leaves room for the clip light, which is 0.5 * hh
        // wide. Example: height 40, x 0, width 300 gives m 2 and hh 16; the lane runs 66..284 and
        // the clip light 290..298. Left is an offset from x, right is absolute.
        const auto m = 0.05f * b.getHeight();
        const auto hh = 0.5f * b.getHeight() - 2.0f * m;
        return { m, 60.0f + 3.0f * m, (b.getX() + b.getWidth()) - (4.0f * m + 0.5f * hh), hh };
    }

    struct VerticalLane
    {
        float margin, top, bottom;
    };

    VerticalLane defaultVerticalLane (Rect b) noexcept
    {
        // The top sits m below the clip light (0.5 * 0.45w tall at y + m), and the bottom leaves
        // the 25-pixel peak number plus margins. Example: w 100, h 400, y 0 gives a lane from 32.5
        // to 365, with the clip light ending at 27.5 and the number starting at 370.
        const auto y = b.getY(), w = b.getWidth(), h = b.getHeight();
        const auto m = 0.05f * w;
        return { m, y + 2.0f * m + 0.5f * 0.45f * w, y + h - (2.0f * m + 25.0f) };
    }

    Rect compactTickColumn (Rect inner, MeterFlags flags, int numChannels, int channel) noexcept
    {
        // The odd slots, between bar column channel and channel + 1; callers never ask for one
        // after the last channel.
        const auto slots = (float) (2 * numChannels - 1);

        if (has (flags, LevelMeter::HorizontalBars))
        {
            const auto rowHeight = inner.getHeight() / slots;
            return { inner.getX(), inner.getY() + (float) (2 * channel + 1) * rowHeight, inner.getWidth(), clampedSize (rowHeight) };
        }

        const auto columnWidth = inner.getWidth() / slots;
        return { inner.getX() + (float) (2 * channel + 1) * columnWidth, inner.getY(), clampedSize (columnWidth), inner.getHeight() };
    }

    /** The half of a bar that a reduction overlay covers: the right half of a vertical bar,
        the top half of a horizontal one. */
    Rect reductionHalf (Rect bar, MeterFlags flags) noexcept
    {
        if (has (flags, LevelMeter::HorizontalBars))
            return { bar.getX(), bar.getY(), bar.getWidth(), clampedSize (bar.getHeight() / 2.0f) };

        const auto middle = bar.getX() + bar.getWidth() / 2.0f;
        return { middle, bar.getY(), clampedSize (bar.getRight() - middle), bar.getHeight() };
    }
}

//==============================================================================
LevelMeterLookAndFeel::ScopedColourOwner::ScopedColourOwner (LevelMeter::LookAndFeelMethods& drawing,
                                                            const juce::Component& meter)
    : standardDrawing (dynamic_cast<LevelMeterLookAndFeel*> (&drawing)),
      previousOwner (standardDrawing != nullptr ? standardDrawing->colourOwner : nullptr)
{
    // Only the standard drawing object reads colourOwner. Keeping the previous owner lets a nested
    // paint through the same object restore it on exit instead of clearing it.
    if (standardDrawing != nullptr)
        standardDrawing->colourOwner = &meter;
}

LevelMeterLookAndFeel::ScopedColourOwner::~ScopedColourOwner()
{
    if (standardDrawing != nullptr)
        standardDrawing->colourOwner = previousOwner;
}

//==============================================================================
LevelMeterLookAndFeel::LevelMeterLookAndFeel()
{
    // Filling every id here means findColour resolves each meter colour even when no meter is
    // painting.
    setupDefaultMeterColours();
}

LevelMeterLookAndFeel::~LevelMeterLookAndFeel() = default;

juce::Colour LevelMeterLookAndFeel::getMeterColour (int colourId) const
{
    // A colour set on the painting meter wins over the look-and-feel's own. Outside a
    // ScopedColourOwner, colourOwner is null and only the look-and-feel's colours apply.
    if (colourOwner != nullptr && colourOwner->isColourSpecified (colourId))
        return colourOwner->findColour (colourId);

    return findColour (colourId);
}

juce::RectangleList<int> LevelMeterLookAndFeel::getLevelAreas (Rect b, MeterFlags flags, int numChannels,
                                                              int fixedNumChannels, int selectedChannel) const
{
    // Repeats drawMeterBars' channel layout for the bars only. getSmallestIntegerContainer rounds
    // outward, so a repaint covers every partly touched pixel; clip lights and numbers are left to
    // whole repaints.
    const auto inner = getMeterInnerBounds (b, flags);
    juce::RectangleList<int> areas;
    const auto addBarOf = [&] (Rect strip) { areas.add (getMeterBarBounds (strip, flags).getSmallestIntegerContainer()); };

    if (has (flags, LevelMeter::Compact))
    {
        for (int i = 0; i < numChannels; ++i)
            addBarOf (compactBarColumn (inner, flags, numChannels, i));
    }
    else if (has (flags, LevelMeter::OneChannel))
    {
        if (juce::isPositiveAndBelow (selectedChannel, numChannels))
            addBarOf (inner);
    }
    else
    {
        // Like the background pass, a fixed count only sets the strip width; one strip is still
        // added per source channel.
        const auto strips = fixedNumChannels > 0 ? fixedNumChannels : numChannels;

        for (int i = 0; i < numChannels; ++i)
            addBarOf (getMeterBounds (inner, flags, strips, i));
    }

    return areas;
}

void LevelMeterLookAndFeel::setupDefaultMeterColours()
{
    setColour (LevelMeter::peakNumberTextColourId,    juce::Colours::lightgrey);
    setColour (LevelMeter::reservedColourIdA,         juce::Colours::darkgrey);
    setColour (LevelMeter::peakNumberOverColourId,    juce::Colours::white);
    setColour (LevelMeter::tickMarkColourId,          juce::Colours::orange);
    setColour (LevelMeter::frameColourId,             juce::Colours::orange);
    setColour (LevelMeter::meterBackgroundColourId,   juce::Colour (0xff050a29));
    setColour (LevelMeter::clipLitColourId,           juce::Colours::red);
    setColour (LevelMeter::reservedColourIdB,         juce::Colours::green);
    setColour (LevelMeter::elementOutlineColourId,    juce::Colours::lightgrey);
    setColour (LevelMeter::elementBackgroundColourId, juce::Colours::darkgrey);
    setColour (LevelMeter::peakLineColourId,          juce::Colours::lightgrey);
    setColour (LevelMeter::peakLineWarnColourId,      juce::Colours::orange);
    setColour (LevelMeter::peakLineOverColourId,      juce::Colours::darkred);
    setColour (LevelMeter::gradientLowColourId,       juce::Colours::green);
    setColour (LevelMeter::gradientMidColourId,       juce::Colours::lightgoldenrodyellow);
    setColour (LevelMeter::gradientHighColourId,      juce::Colours::red);
    setColour (LevelMeter::reductionColourId,         juce::Colours::orange);
}

void LevelMeterLookAndFeel::updateMeterGradients()
{
    // An empty gradient fails the fewer-than-two-colours test in drawLevelBar, which then rebuilds
    // it from the current bar size and colours; LevelMeter calls this on every resize.
    horizontalBarFill.clearColours();
    verticalBarFill.clearColours();
}

//==============================================================================
juce::Rectangle<float> LevelMeterLookAndFeel::getMeterInnerBounds (Rect b, MeterFlags flags) const
{
    if (! has (flags, LevelMeter::Framed))
        return b;

    // Example 100 x 400: d = 1 + 3 = 4, giving {4, 4, 92, 392}. This matches the area
    // drawBackground returns, whose inset is cornerSize + 3 with the same cornerSize.
    const auto d = 0.01f * std::min (b.getWidth(), b.getHeight()) + 3.0f;
    return { b.getX() + d, b.getY() + d, clampedSize (b.getWidth() - 2.0f * d), clampedSize (b.getHeight() - 2.0f * d) };
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterBounds (Rect b, MeterFlags flags, int numChannels, int channel) const
{
    if (has (flags, LevelMeter::OneChannel))
        return b;

    const auto n = (float) numChannels;
    const auto i = (float) channel;

    if (has (flags, LevelMeter::HorizontalBars))
        return { b.getX(), b.getY() + i * b.getHeight() / n, b.getWidth(), clampedSize (b.getHeight() / n) };

    return { b.getX() + i * b.getWidth() / n, b.getY(), clampedSize (b.getWidth() / n), b.getHeight() };
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterBarBounds (Rect b, MeterFlags flags) const
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    // Compact horizontal rows put a square clip light of side hh at the right. The bar ends 3m
    // before it, since w - 5m - hh leaves 4m + hh beside it. Compact vertical bars start 2m below
    // a clip light that is half as tall as the column is wide.
    if (has (flags, LevelMeter::Compact))
    {
        if (has (flags, LevelMeter::HorizontalBars))
        {
            const auto m = 0.05f * h;
            const auto hh = h - 2.0f * m;
            return { x + m, y + m, w - 5.0f * m - hh, hh };
        }

        const auto m = 0.05f * w;
        const auto top = y + 2.0f * m + 0.5f * w;
        // With PeakNumber the bar stops w + m above the bottom to leave room for the number;
        // otherwise only the margin m remains.
        const auto bottom = has (flags, LevelMeter::PeakNumber) ? y + h - (w + m) : y + h - m;
        return { x + m, top, w - 2.0f * m, bottom - top };
    }

    // FullArea gives the bar, ticks, clip light and number each the whole strip.
    if (has (flags, LevelMeter::FullArea))
        return b;

    if (has (flags, LevelMeter::HorizontalBars))
    {
        const auto lane = defaultHorizontalLane (b);
        return { x + lane.left, y + lane.margin, lane.right - (x + lane.left), lane.height };
    }

    const auto lane = defaultVerticalLane (b);
    return { x + lane.margin, lane.top, 0.45f * w, lane.bottom - lane.top };
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterTickmarksBounds (Rect b, MeterFlags flags) const
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    if (has (flags, LevelMeter::Compact))
    {
        // Compact ticks lie over the bar's area inset 2 pixels across the bar, or are built from
        // the odd tick slots when called from drawCompactTicksAfter.
        const auto bar = getMeterBarBounds (b, flags);

        if (has (flags, LevelMeter::HorizontalBars))
            return { bar.getX(), bar.getY() + 2.0f, clampedSize (bar.getWidth()), clampedSize (bar.getHeight() - 4.0f) };

        return { bar.getX() + 2.0f, bar.getY(), clampedSize (bar.getWidth() - 4.0f), clampedSize (bar.getHeight()) };
    }

    if (has (flags, LevelMeter::FullArea))
        return b;

    if (has (flags, LevelMeter::HorizontalBars))
    {
        const auto lane = defaultHorizontalLane (b);
        return { x + lane.left, y + 0.5f * h + lane.margin, lane.right - (x + lane.left), lane.height };
    }

    const auto lane = defaultVerticalLane (b);
    // Default vertical ticks fill the right half of the strip, beside the 0.45w-wide bar, inset 2
    // pixels from each end of the lane.
    return { x + 0.5f * w, lane.top + 2.0f, 0.45f * w, lane.bottom - lane.top - 4.0f };
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterClipIndicatorBounds (Rect b, MeterFlags flags) const
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    if (has (flags, LevelMeter::Compact))
    {
        if (has (flags, LevelMeter::HorizontalBars))
        {
            const auto m = 0.05f * h;
            const auto hh = h - 2.0f * m;
            return { (x + w) - (m + hh), y + m, hh, hh };
        }

        const auto m = 0.05f * w;
        return { x + m, y + m, w - 2.0f * m, 0.5f * (w - 2.0f * m) };
    }

    if (has (flags, LevelMeter::FullArea))
        return b;

    if (has (flags, LevelMeter::HorizontalBars))
    {
        const auto m = 0.05f * h;
        const auto hh = 0.5f * h - 2.0f * m;
        return { (x + w) - (m + 0.5f * hh), y + m, 0.5f * hh, hh };
    }

    const auto m = 0.05f * w;
    // Default vertical clip light: as wide as the bar below it (0.45w at x + m) and half as tall
    // as wide.
    return { x + m, y + m, 0.45f * w, 0.5f * 0.45f * w };
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterMaxNumberBounds (Rect b, MeterFlags flags) const
{
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    if (has (flags, LevelMeter::Compact))
    {
        // An empty rectangle makes every caller skip the number.
        if (! has (flags, LevelMeter::PeakNumber))
            return {};

        if (has (flags, LevelMeter::HorizontalBars))
        {
            const auto m = 0.05f * h;
            const auto hh = h - 2.0f * m;
            return { (x + w) - (m + hh), y + m, hh, hh };
        }

        const auto m = 0.05f * w;
        const auto nh = 0.6f * (w - 2.0f * m);
        return { x + m, (y + h) - (m + nh), w - 2.0f * m, nh };
    }

    if (has (flags, LevelMeter::FullArea))
        return b;

    if (has (flags, LevelMeter::HorizontalBars))
    {
        const auto m = 0.05f * h;
        // The 60-pixel width here is the same 60 that defaultHorizontalLane reserves before the
        // ticks start.
        return { x + m, y + 0.5f * h + m, 60.0f, 0.5f * h - 2.0f * m };
    }

    const auto m = 0.05f * w;
    return { x + m, (y + h) - (m + 25.0f), w - 2.0f * m, 25.0f };
}

//==============================================================================
juce::Rectangle<float> LevelMeterLookAndFeel::drawBackground (juce::Graphics& g, MeterFlags flags, Rect b)
{
    if (! has (flags, LevelMeter::Framed))
    {
        g.setColour (getMeterColour (LevelMeter::meterBackgroundColourId));
        g.fillRect (b);
        return b;
    }

    // The frame is drawn 3 pixels inside the fill with a 2-pixel stroke. LevelMeter does not use
    // the returned area.
    const auto cornerSize = 0.01f * std::min (b.getWidth(), b.getHeight());
    g.setColour (getMeterColour (LevelMeter::meterBackgroundColourId));
    g.fillRoundedRectangle (b, cornerSize);

    const Rect frame { b.getX() + 3.0f, b.getY() + 3.0f, clampedSize (b.getWidth() - 6.0f), clampedSize (b.getHeight() - 6.0f) };
    g.setColour (getMeterColour (LevelMeter::frameColourId));
    g.drawRoundedRectangle (frame, cornerSize, 2.0f);

    const auto inset = cornerSize + 3.0f;
    return { b.getX() + inset, b.getY() + inset,
             clampedSize (b.getWidth() - 2.0f * inset), clampedSize (b.getHeight() - 2.0f * inset) };
}

void LevelMeterLookAndFeel::drawMeterBarsBackground (juce::Graphics& g, MeterFlags flags, Rect b,
                                                     int numChannels, int fixedNumChannels)
{
    const auto inner = getMeterInnerBounds (b, flags);

    if (has (flags, LevelMeter::Compact))
    {
        for (int i = 0; i < numChannels; ++i)
        {
            const auto column = compactBarColumn (inner, flags, numChannels, i);
            drawMeterBarBackground (g, flags, getMeterBarBounds (column, flags));

            const auto clip = getMeterClipIndicatorBounds (column, flags);

            if (! clip.isEmpty())
                drawClipIndicatorBackground (g, flags, clip);

            // The tick column to the right of this bar column is drawn in the same loop.
            drawCompactTicksAfter (g, flags, inner, numChannels, i);
        }

        return;
    }

    if (has (flags, LevelMeter::OneChannel))
    {
        // Drawn even when the selected channel is out of range; drawMeterBars then leaves it
        // empty.
        drawMeterChannelBackground (g, flags, inner);
        return;
    }

    // A fixed count of 0 would divide the space by zero; like -1 it falls back to the source's.
    const auto strips = fixedNumChannels > 0 ? fixedNumChannels : numChannels;

    for (int i = 0; i < numChannels; ++i)
        drawMeterChannelBackground (g, flags, getMeterBounds (inner, flags, strips, i));
}

void LevelMeterLookAndFeel::drawMeterChannelBackground (juce::Graphics& g, MeterFlags flags, Rect b)
{
    const auto bar = getMeterBarBounds (b, flags);
    const auto clip = getMeterClipIndicatorBounds (b, flags);
    const auto ticks = getMeterTickmarksBounds (b, flags);
    const auto number = getMeterMaxNumberBounds (b, flags);

    // Each element is skipped when its layout leaves it empty, for instance a compact number
    // without PeakNumber.
    if (! bar.isEmpty())
        drawMeterBarBackground (g, flags, bar);

    if (! clip.isEmpty())
        drawClipIndicatorBackground (g, flags, clip);

    if (! ticks.isEmpty())
        drawTickMarks (g, flags, ticks);

    if (! number.isEmpty())
        drawMaxNumberBackground (g, flags, number);
}

// The 1-pixel outline lies on b's edge; snappedBar keeps the live bar one pixel inside, so later
// bar fills leave it intact.
void LevelMeterLookAndFeel::fillAndOutline (juce::Graphics& g, Rect b, int fillColourId)
{
    if (b.isEmpty())
        return;

    g.setColour (getMeterColour (fillColourId));
    g.fillRect (b);
    g.setColour (getMeterColour (LevelMeter::elementOutlineColourId));
    g.drawRect (b, 1.0f);
}

void LevelMeterLookAndFeel::drawMeterBarBackground (juce::Graphics& g, MeterFlags, Rect b)
{
    fillAndOutline (g, b, LevelMeter::elementBackgroundColourId);
}

void LevelMeterLookAndFeel::drawClipIndicatorBackground (juce::Graphics& g, MeterFlags, Rect b)
{
    fillAndOutline (g, b, LevelMeter::elementBackgroundColourId);
}

void LevelMeterLookAndFeel::drawMaxNumberBackground (juce::Graphics& g, MeterFlags, Rect b)
{
    if (b.isEmpty())
        return;

    // No outline here: drawMaxNumber refills the box and draws the outline on each paint.
    g.setColour (getMeterColour (LevelMeter::elementBackgroundColourId));
    g.fillRect (b);
}

// The compact layout's tick column between this channel and the next; the last channel has none.
void LevelMeterLookAndFeel::drawCompactTicksAfter (juce::Graphics& g, MeterFlags flags, Rect inner, int numChannels, int channel)
{
    if (channel >= numChannels - 1)
        return;

    const auto ticks = getMeterTickmarksBounds (compactTickColumn (inner, flags, numChannels, channel), flags);

    if (! ticks.isEmpty())
        drawTickMarks (g, flags, ticks);
}

//==============================================================================
void LevelMeterLookAndFeel::drawMeterBars (juce::Graphics& g, MeterFlags flags, Rect b,
                                           const LevelMeterSource* source, int fixedNumChannels, int selectedChannel)
{
    // Without a source only the background pass shows.
    if (source == nullptr)
        return;

    const auto inner = getMeterInnerBounds (b, flags);
    const auto n = source->channelCount();

    if (has (flags, LevelMeter::Compact))
    {
        const auto horizontal = has (flags, LevelMeter::HorizontalBars);

        for (int i = 0; i < n; ++i)
        {
            const auto column = compactBarColumn (inner, flags, n, i);
            const auto bar = getMeterBarBounds (column, flags);
            drawMeterBar (g, flags, bar, source->rmsLevel (i), source->peakLevel (i));

            const auto reduction = source->reductionLevel (i);

            // A reduction gain of 1.0 or above draws no overlay; anything below covers half the
            // bar, as reductionHalf gives.
            if (reduction < 1.0f)
                drawMeterReduction (g, flags, reductionHalf (bar, flags), reduction);

            const auto clip = getMeterClipIndicatorBounds (column, flags);

            // Unlike the default layout, compact clip lights are redrawn lit or unlit on every
            // paint.
            if (! clip.isEmpty())
                drawClipIndicator (g, flags, clip, source->isClipped (i));

            // Vertically the numbers sit on n equal strips of the whole width, not on the bars.
            const auto numberStrip = horizontal ? column
                                                : Rect { inner.getX() + (float) i * (inner.getWidth() / (float) n), inner.getY(),
                                                         clampedSize (inner.getWidth() / (float) n), inner.getHeight() };
            const auto number = getMeterMaxNumberBounds (numberStrip, flags);

            if (! number.isEmpty())
                drawMaxNumber (g, flags, number, source->peakOverallLevel (i));

            drawCompactTicksAfter (g, flags, inner, n, i);
        }

        return;
    }

    if (has (flags, LevelMeter::OneChannel))
    {
        // A selection beyond the source's channels shows an empty meter rather than failing.
        if (juce::isPositiveAndBelow (selectedChannel, n))
            drawMeterChannel (g, flags, inner, source, selectedChannel);

        return;
    }

    // The same strip width as the background pass, so each bar lands on its drawn background.
    const auto strips = fixedNumChannels > 0 ? fixedNumChannels : n;

    for (int i = 0; i < n; ++i)
        drawMeterChannel (g, flags, getMeterBounds (inner, flags, strips, i), source, i);
}

void LevelMeterLookAndFeel::drawMeterChannel (juce::Graphics& g, MeterFlags flags, Rect b,
                                              const LevelMeterSource* source, int channel)
{
    if (source == nullptr)
        return;

    const auto bar = getMeterBarBounds (b, flags);

    if (! bar.isEmpty())
    {
        if (has (flags, LevelMeter::GainReduction))
        {
            // A gain-reduction meter passes the reduction gain as the level, and drawMeterBar
            // sends it to fillReduction; the peak is ignored.
            drawMeterBar (g, flags, bar, source->reductionLevel (channel), 0.0f);
        }
        else
        {
            drawMeterBar (g, flags, bar, source->rmsLevel (channel), source->peakLevel (channel));

            const auto reduction = source->reductionLevel (channel);

            if (reduction < 1.0f)
                drawMeterReduction (g, flags, reductionHalf (bar, flags), reduction);
        }
    }

    // An unclipped channel already shows the unlit light from the background pass.
    if (source->isClipped (channel))
    {
        const auto clip = getMeterClipIndicatorBounds (b, flags);

        if (! clip.isEmpty())
            drawClipIndicator (g, flags, clip, true);
    }

    const auto number = getMeterMaxNumberBounds (b, flags);

    // The number shows the reduction on a GainReduction meter and the all-time peak otherwise.
    if (! number.isEmpty())
        drawMaxNumber (g, flags, number, has (flags, LevelMeter::GainReduction) ? source->reductionLevel (channel)
                                                                                : source->peakOverallLevel (channel));
}

void LevelMeterLookAndFeel::drawMeterBar (juce::Graphics& g, MeterFlags flags, Rect b, float rms, float peak)
{
    const auto floorDb = scaleFloor (flags);
    const auto rmsDb = gainToDecibels (rms, floorDb);
    const auto peakDb = gainToDecibels (peak, floorDb);

    if (has (flags, LevelMeter::FullArea))
        return;

    const auto bar = snappedBar (b);

    if (bar.isEmpty())
        return;

    // fillReduction gets the raw gain, not rmsDb, because it converts on the reduction floor
    // itself.
    if (has (flags, LevelMeter::GainReduction))
    {
        fillReduction (g, flags, bar, rms);
        return;
    }

    drawLevelBar (g, flags, bar, rmsDb);
    drawPeakLine (g, flags, bar, peakDb);
}

void LevelMeterLookAndFeel::drawLevelBar (juce::Graphics& g, MeterFlags flags, Rect bar, float rmsDb)
{
    // One drawing object can serve several meters (a look-and-feel set on their parent): a
    // gradient built with another meter's colours or bar length must not show on this one.
    if (gradientsOwner != colourOwner)
    {
        updateMeterGradients();
        gradientsOwner = colourOwner;
    }

    const auto horizontal = has (flags, LevelMeter::HorizontalBars);
    // Horizontal and vertical bars keep separate gradients, so a meter switching orientation does
    // not reuse the other's geometry.
    auto& fill = horizontal ? horizontalBarFill : verticalBarFill;

    // Built once per size: the whole bar extent carries the scale, so each height (or position)
    // has a fixed colour, the low colour up to -50 dB.
    if (fill.getNumColours() < 2)
    {
        // Vertical gradients run from the bottom (low) to the top (high). The stop at 0.5 is -50
        // dB; the mid colour at 0.75 is -25 dB on the -100 dB scale.
        const auto low = getMeterColour (LevelMeter::gradientLowColourId);
        const auto high = getMeterColour (LevelMeter::gradientHighColourId);

        fill = horizontal ? juce::ColourGradient (low, bar.getX(), bar.getY(), high, bar.getRight(), bar.getY(), false)
                          : juce::ColourGradient (low, bar.getX(), bar.getBottom(), high, bar.getX(), bar.getY(), false);
        fill.addColour (0.5, low);
        fill.addColour (0.75, getMeterColour (LevelMeter::gradientMidColourId));
    }

    g.setGradientFill (fill);

    if (horizontal)
    {
        // Example: width 200, rmsDb -25: right = right edge - 50, so three quarters is filled. At
        // -100 dB right equals x and the width is zero.
        const auto right = bar.getRight() + bar.getWidth() * rmsDb / -levelFloorDb;
        g.fillRect (Rect { std::min (bar.getX(), right), bar.getY(), clampedSize (right - bar.getX()), bar.getHeight() });
        return;
    }

    // Example: height 400, rmsDb -25: the top sits 25 / 100 * 400 = 100 below the bar's top, so
    // the bottom 300 is filled.
    const auto top = bar.getY() + bar.getHeight() * rmsDb / levelFloorDb;
    g.fillRect (Rect { bar.getX(), top, bar.getWidth(), clampedSize (bar.getBottom() - top) });
}

void LevelMeterLookAndFeel::drawPeakLine (juce::Graphics& g, MeterFlags flags, Rect bar, float peakDb)
{
    if (peakDb <= peakLineHiddenBelowDb)
        return;

    // Examples: -10 dB uses the plain colour, -3 dB the warn colour and -0.1 dB the over colour.
    const auto colourId = peakDb > peakLineOverAboveDb  ? LevelMeter::peakLineOverColourId
                        : peakDb > peakLineWarnAboveDb  ? LevelMeter::peakLineWarnColourId
                                                        : LevelMeter::peakLineColourId;
    g.setColour (getMeterColour (colourId));

    if (has (flags, LevelMeter::HorizontalBars))
    {
        if (bar.getY() < bar.getBottom())
            g.drawVerticalLine (nearest (bar.getRight() - clampedSize (bar.getWidth() * peakDb / levelFloorDb)),
                                bar.getY(), bar.getBottom());
        return;
    }

    if (bar.getX() < bar.getRight())
        g.drawHorizontalLine (nearest (bar.getY() + clampedSize (bar.getHeight() * peakDb / levelFloorDb)),
                              bar.getX(), bar.getRight());
}

void LevelMeterLookAndFeel::drawMeterReduction (juce::Graphics& g, MeterFlags flags, Rect b, float reduction)
{
    const auto bar = snappedBar (b);

    if (! bar.isEmpty())
        fillReduction (g, flags, bar, reduction);
}

void LevelMeterLookAndFeel::fillReduction (juce::Graphics& g, MeterFlags flags, Rect bar, float reduction)
{
    const auto db = gainToDecibels (reduction, reductionFloorDb);
    g.setColour (getMeterColour (LevelMeter::reductionColourId));

    if (has (flags, LevelMeter::HorizontalBars))
    {
        const auto left = bar.getX() + bar.getWidth() * db / reductionFloorDb;
        g.fillRect (Rect { left, bar.getY(), clampedSize (bar.getRight() - left), bar.getHeight() });
        return;
    }

    // Vertically the overlay hangs from the top: -6 dB on a 300-pixel bar covers 6 / 30 * 300 = 60
    // pixels, and no reduction covers none.
    g.fillRect (Rect { bar.getX(), bar.getY(), bar.getWidth(), clampedSize (bar.getHeight() * db / reductionFloorDb) });
}

void LevelMeterLookAndFeel::drawTickMarks (juce::Graphics& g, MeterFlags flags, Rect b)
{
    if (b.isEmpty())
        return;

    const auto floorDb = (double) scaleFloor (flags);
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    g.setColour (getMeterColour (LevelMeter::tickMarkColourId));

    const auto compact = has (flags, LevelMeter::Compact);
    const auto horizontal = has (flags, LevelMeter::HorizontalBars);

    // Compact vertical columns get eleven lines at tenths of h - 2. Labels appear only when a
    // tenth exceeds 10 pixels and the column is over 20 wide; on the level scale they read 0 to
    // -90 dB in steps of 10.
    if (compact && ! horizontal)
    {
        const auto step = (h - 2.0f) * 0.1f;

        if (x + 4.0f < x + w)
            for (int i = 0; i <= 10; ++i)
                g.drawHorizontalLine (nearest (y + (float) i * step + 1.0f), x + 4.0f, x + w);

        if (step > 10.0f && w > 20.0f)
        {
            g.setFont (0.5f * step);

            // i = 0 gives -0: the top label reads "-0", matching the scale's sign.
            for (int i = 0; i < 10; ++i)
                g.drawFittedText (juce::String (((double) i * 0.1) * floorDb, 0),
                                  nearestBox (x, y + (float) i * step + 2.0f, w, 0.6f * step),
                                  juce::Justification::centredTop, 1, 0.0f);
        }

        return;
    }

    // Compact horizontal and default horizontal meters get unlabelled vertical lines at every
    // tenth of the width plus one on the right edge, kept 4 pixels from the top and bottom.
    if (compact || (horizontal && ! has (flags, LevelMeter::FullArea)))
    {
        if (y + 4.0f < y + h - 4.0f)
        {
            for (const auto fraction : { 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f })
                g.drawVerticalLine (nearest (x + fraction * w), y + 4.0f, y + h - 4.0f);

            g.drawVerticalLine (nearest (x + w), y + 4.0f, y + h - 4.0f);
        }

        return;
    }

    // FullArea meters get no tick marks in either orientation.
    if (has (flags, LevelMeter::FullArea))
        return;

    // Default vertical ticks use 21 rows at twentieths of h - 2. Odd rows get short half-width
    // lines; even rows get full lines and a label of i * 0.05 * floor. That gives 0 to -90 dB on
    // the level scale and 0 to -27 dB on the reduction scale.
    const auto step = (h - 2.0f) * 0.05f;
    g.setFont (0.8f * step);

    for (int i = 0; i <= 20; ++i)
    {
        const auto yi = y + (float) i * step;

        if (i % 2 != 0)
        {
            if (x + 4.0f < x + 0.5f * w)
                g.drawHorizontalLine (nearest (yi + 2.0f), x + 4.0f, x + 0.5f * w);

            continue;
        }

        if (x + 4.0f < x + w)
            g.drawHorizontalLine (nearest (yi + 1.0f), x + 4.0f, x + w);

        if (i < 20)
            g.drawFittedText (juce::String ((double) i * 0.05 * floorDb, 0),
                              nearestBox (x, yi + 4.0f, w, 0.6f * step),
                              juce::Justification::topRight, 1, 0.0f);
    }
}

void LevelMeterLookAndFeel::drawClipIndicator (juce::Graphics& g, MeterFlags, Rect b, bool hasClipped)
{
    fillAndOutline (g, b, hasClipped ? LevelMeter::clipLitColourId : LevelMeter::elementBackgroundColourId);
}

void LevelMeterLookAndFeel::drawMaxNumber (juce::Graphics& g, MeterFlags, Rect b, float maxGain)
{
    // A repaint of the bars alone need not format a number it cannot show.
    if (b.isEmpty() || ! g.clipRegionIntersects (b.getSmallestIntegerContainer()))
        return;

    // Refilling first covers the previous text, since the live pass draws over the cached
    // background.
    g.setColour (getMeterColour (LevelMeter::elementBackgroundColourId));
    g.fillRect (b);

    // Always on the level scale, so a reset peak (-100.0) reads "-100.0 dB" in every mode.
    const auto db = gainToDecibels (maxGain, levelFloorDb);
    // Any peak above 0 dBFS switches to the over colour.
    g.setColour (getMeterColour (db > 0.0f ? LevelMeter::peakNumberOverColourId : LevelMeter::peakNumberTextColourId));
    g.setFont (0.5f * b.getHeight());
    g.drawFittedText (juce::String (db, 1) + " dB",
                      nearestBox (b.getX() + 2.0f, b.getY() + 2.0f, clampedSize (b.getWidth() - 4.0f), clampedSize (b.getHeight() - 4.0f)),
                      juce::Justification::centred, 1, 0.0f);

    g.setColour (getMeterColour (LevelMeter::elementOutlineColourId));
    g.drawRect (b, 1.0f);
}

//==============================================================================
template <typename ElementBounds>
int LevelMeterLookAndFeel::hitTest (juce::Point<int> position, MeterFlags flags, Rect b,
                                    const LevelMeterSource* source, ElementBounds elementBounds) const
{
    if (source == nullptr)
        return -1;

    // A position on a right or bottom edge belongs to the next strip, since the tests are
    // half-open. The first channel that contains the point wins, and -1 means none does.
    const auto n = source->channelCount();
    const auto point = position.toFloat();

    // Equal strips of the whole area, whatever the drawn layout: the click areas of a channel
    // stay where its strip is.
    for (int i = 0; i < n; ++i)
    {
        const auto element = elementBounds (getMeterBounds (b, flags, n, i));

        if (element.getX() <= point.x && point.x < element.getRight()
            && element.getY() <= point.y && point.y < element.getBottom())
            return i;
    }

    return -1;
}

int LevelMeterLookAndFeel::hitTestClipIndicator (juce::Point<int> position, MeterFlags flags, Rect b,
                                                 const LevelMeterSource* source) const
{
    // The lambda captures flags by reference; it is used only during this call.
    return hitTest (position, flags, b, source, [&] (Rect strip) { return getMeterClipIndicatorBounds (strip, flags); });
}

int LevelMeterLookAndFeel::hitTestMaxNumber (juce::Point<int> position, MeterFlags flags, Rect b,
                                             const LevelMeterSource* source) const
{
    return hitTest (position, flags, b, source, [&] (Rect strip) { return getMeterMaxNumberBounds (strip, flags); });
}

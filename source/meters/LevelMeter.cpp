#include "LevelMeter.h"

#include "LevelMeterLookAndFeel.h"

LevelMeter::LevelMeter (MeterFlags initialFlags)
    : flags (initialFlags)
{
    lookAndFeelChanged();

    const auto resetOnClick = [] (LevelMeter& meter, int, juce::ModifierKeys) { meter.resetPeaksAndClipLights(); };
    onPeakNumberClick = resetOnClick;
    onClipIndicatorClick = resetOnClick;

    startTimerHz (repaintRateHz);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::setFlags (MeterFlags newFlags)
{
    flags = newFlags;
    backgroundDirty = true;
}

void LevelMeter::attachSource (LevelMeterSource* source)
{
    meterSource = source;

    // The background shows one strip per channel of the source.
    backgroundDirty = true;
    repaint();
}

void LevelMeter::setRepaintRate (int hz)
{
    repaintRateHz = hz;
    startTimerHz (hz);
}

void LevelMeter::setCacheBackground (bool shouldCache)
{
    cacheBackground = shouldCache;
    backgroundCache = {};
    backgroundDirty = true;
}

void LevelMeter::resetPeaksAndClipLights()
{
    if (auto* source = meterSource.get())
    {
        source->resetPeakOverall();
        source->resetClipFlags();
    }
}

//==============================================================================
void LevelMeter::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState savedState (g);
    const LevelMeterLookAndFeel::ScopedColourOwner colours (*drawing, *this);

    auto* source = meterSource.get();
    const auto numChannels = source != nullptr ? source->channelCount() : 1;
    const auto bounds = getLocalBounds().toFloat();

    if (cacheBackground && ! getLocalBounds().isEmpty())
    {
        // The background has a strip per channel: a source resized to another count needs it anew.
        if (backgroundDirty || numChannels != backgroundChannelCount)
        {
            // An opaque meter's background has no transparent pixels to keep: without an alpha
            // channel, drawing the cache is a copy instead of a blend.
            backgroundCache = juce::Image (isOpaque() ? juce::Image::RGB : juce::Image::ARGB, getWidth(), getHeight(), true);
            juce::Graphics cacheGraphics (backgroundCache);
            drawing->drawBackground (cacheGraphics, flags, bounds);
            drawing->drawMeterBarsBackground (cacheGraphics, flags, bounds, numChannels, forcedChannelCount);
            backgroundDirty = false;
            backgroundChannelCount = numChannels;
        }

        g.drawImageAt (backgroundCache, 0, 0);
    }
    else
    {
        drawing->drawBackground (g, flags, bounds);
        drawing->drawMeterBarsBackground (g, flags, bounds, numChannels, forcedChannelCount);
    }

    drawing->drawMeterBars (g, flags, bounds, source, forcedChannelCount, soloChannel);

    // Lets a source whose audio stopped fall back to zero while the meter keeps painting.
    if (source != nullptr)
        source->decayIfIdle();
}

void LevelMeter::resized()
{
    drawing->updateMeterGradients();
    backgroundDirty = true;
}

void LevelMeter::visibilityChanged()
{
    backgroundDirty = true;
}

void LevelMeter::parentHierarchyChanged()
{
    lookAndFeelChanged();
}

void LevelMeter::lookAndFeelChanged()
{
    if (auto* providedDrawing = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        drawing = providedDrawing;
        ownLookAndFeel.reset();
    }
    else
    {
        if (ownLookAndFeel == nullptr)
            ownLookAndFeel = std::make_unique<LevelMeterLookAndFeel>();

        drawing = ownLookAndFeel.get();
    }

    // A cached background drawn by the previous drawing object would otherwise stay on screen.
    backgroundDirty = true;
}

void LevelMeter::colourChanged()
{
    backgroundDirty = true;
}

void LevelMeter::timerCallback()
{
    if (auto* source = meterSource.get())
    {
        if (source->hasNewData() || backgroundDirty)
        {
            source->clearNewData();
            repaintWhatChanged (*source);
        }
    }
    else if (backgroundDirty)
    {
        repaint();
    }
}

// While the clip lights and peak numbers stay as they are, only the bars move: repainting just
// their areas leaves every other pixel as a whole repaint would draw it, at a fraction of the cost
// (the window clears, paints and transfers only what is repainted).
void LevelMeter::repaintWhatChanged (const LevelMeterSource& source)
{
    auto* standardDrawing = dynamic_cast<LevelMeterLookAndFeel*> (drawing);

    // A gain-reduction meter's numbers follow its bars; another drawing object may draw anything.
    if (backgroundDirty || standardDrawing == nullptr || (flags & GainReduction) != 0
        || indicatorsChangedSinceWholeRepaint (source))
    {
        // Read before the paint reads them: a change in between shows as a difference next tick.
        indicatorsAtWholeRepaint.clear();

        for (int channel = 0; channel < source.channelCount(); ++channel)
            indicatorsAtWholeRepaint.push_back ({ source.isClipped (channel), source.peakOverallLevel (channel) });

        repaint();
        return;
    }

    for (const auto& area : standardDrawing->getLevelAreas (getLocalBounds().toFloat(), flags, source.channelCount(),
                                                            forcedChannelCount, soloChannel))
        repaint (area);
}

bool LevelMeter::indicatorsChangedSinceWholeRepaint (const LevelMeterSource& source) const
{
    if ((int) indicatorsAtWholeRepaint.size() != source.channelCount())
        return true;

    for (int channel = 0; channel < (int) indicatorsAtWholeRepaint.size(); ++channel)
        if (! (indicatorsAtWholeRepaint[(size_t) channel] == ChannelIndicators { source.isClipped (channel), source.peakOverallLevel (channel) }))
            return true;

    return false;
}

void LevelMeter::mouseDown (const juce::MouseEvent& event)
{
    if (meterSource.get() == nullptr)
        return;

    const auto inner = drawing->getMeterInnerBounds (getLocalBounds().toFloat(), flags);

    if (! event.mods.isLeftButtonDown())
        return;

    const auto position = event.getPosition();
    const auto modifiers = event.mods;

    const auto clipChannel = drawing->hitTestClipIndicator (position, flags, inner, meterSource.get());

    if (clipChannel >= 0)
    {
        clickListeners.call ([&] (Listener& l) { l.clipIndicatorClicked (this, clipChannel, modifiers); });

        if (onClipIndicatorClick)
            onClipIndicatorClick (*this, clipChannel, modifiers);
    }

    const auto numberChannel = drawing->hitTestMaxNumber (position, flags, inner, meterSource.get());

    if (numberChannel >= 0)
    {
        clickListeners.call ([&] (Listener& l) { l.peakNumberClicked (this, numberChannel, modifiers); });

        if (onPeakNumberClick)
            onPeakNumberClick (*this, numberChannel, modifiers);
    }
}

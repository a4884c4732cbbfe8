/*
 * Checks LevelMeter, the component that draws a LevelMeterSource's levels, through clicks, repaint
 * requests and painted pictures. Fixtures attach a stereo source fed with clipped levels, then
 * drive the meter with the shared helpers: feed gives the source levels to measure, tick runs one
 * timer step and paintToImage paints the meter. Repaint requests are caught by installing a
 * CachedComponentImage, through which JUCE routes a component's repaint calls, so tests see which
 * areas a tick invalidates without any window. A click on a clip light or peak number reaches the
 * listeners before the meter's handler for it, which by default resets every channel.
 */
#include "MeterTestHelpers.h"

#include <functional>
#include <memory>
#include <thread>

using namespace meter_test;

namespace
{
    // Records each listener callback as an element name and a channel, ignoring the meter and the
    // modifiers, so tests can compare what a click reached.
    struct ClickRecorder : public LevelMeter::Listener
    {
        struct Click
        {
            std::string element;
            int channel;
        };

        std::vector<Click> clicks;

        void clipIndicatorClicked (LevelMeter*, int channel, juce::ModifierKeys) override
        {
            clicks.push_back ({ "clip light", channel });
        }

        void peakNumberClicked (LevelMeter*, int channel, juce::ModifierKeys) override
        {
            clicks.push_back ({ "peak number", channel });
        }
    };

    /** Stands in for the window's repaint machinery: counts the meter's repaint requests. */
    struct RepaintCounter : public juce::CachedComponentImage
    {
        explicit RepaintCounter (int& counter) : count (counter) {}

        void paint (juce::Graphics&) override {}
        // Each invalidate call, whole or partial, counts as one request and returns false so the
        // request goes no further.
        bool invalidateAll() override { ++count; return false; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
        void releaseResources() override {}

        int& count;
    };

    /** Stands in for the window's repaint machinery: notes the areas the meter asks to repaint. */
    struct RepaintRecorder : public juce::CachedComponentImage
    {
        explicit RepaintRecorder (juce::RectangleList<int>& areasToNote, juce::Rectangle<int> wholeMeter)
            : areas (areasToNote), whole (wholeMeter) {}

        void paint (juce::Graphics&) override {}
        // A full repaint is noted as the meter's whole bounds, so containsRectangle on the local
        // bounds tells a full repaint from a partial one.
        bool invalidateAll() override { areas.add (whole); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}

        juce::RectangleList<int>& areas;
        const juce::Rectangle<int> whole;
    };

    /** A meter with a cached background on a stereo source that has clipped on both channels,
        painted once, so that a tick repaints only what the source's news changes. */
    struct PaintedMeter
    {
        // Channel 1 is selected for layouts that show one channel, and the levels 1.5 and 1.2
        // light both clip lights and set both overall peaks, which later level steps stay below.
        PaintedMeter (LevelMeter::MeterFlags flags, int width, int height) : meter (flags)
        {
            source.resize (2, 0);
            meter.setSize (width, height);
            meter.setVisible (true);
            meter.setCacheBackground (true);
            meter.setSelectedChannel (1);
            meter.attachSource (&source);
            feed (source, { 1.5f, 1.2f });
            tick (meter);
            paintToImage (meter);
        }

        /** The areas the next tick asks to repaint after the source measures these levels. */
        juce::RectangleList<int> areasRepaintedFor (std::vector<float> levels)
        {
            feed (source, std::move (levels));
            return areasRepaintedByATick();
        }

        juce::RectangleList<int> areasRepaintedByATick()
        {
            juce::RectangleList<int> areas;
            // The meter owns the installed image and deletes it when it is replaced; removing it
            // before returning also ends its reference to the local list.
            meter.setCachedComponentImage (new RepaintRecorder (areas, meter.getLocalBounds()));
            areas.clear(); // installing the recorder repaints once by itself
            tick (meter);
            meter.setCachedComponentImage (nullptr);
            return areas;
        }

        // Declared before the meter, so the meter, which holds a pointer to it, is destroyed
        // first.
        LevelMeterSource source;
        LevelMeter meter;
    };

    /** The editor's meter on a stereo source whose channels have both clipped. */
    class EditorMeterTest : public testing::Test
    {
    protected:
        EditorMeterTest()
        {
            source->resize (2, 0);
            feed (*source, { 1.5f, 1.2f });
            meter.setSize (editorMeterWidth, editorMeterHeight);
            meter.attachSource (source.get());
            meter.addListener (&recorder);
        }

        ~EditorMeterTest() override
        {
            meter.removeListener (&recorder);
        }

        void click (int x, int y, juce::ModifierKeys modifiers = leftButton)
        {
            // Calls mouseDown directly with an event at the given point, so no window or real
            // mouse is needed.
            meter.mouseDown (mouseDownAt (meter, { (float) x, (float) y }, modifiers));
        }

        bool everyChannelWasReset() const
        {
            // A reset channel has its clip latch off and its overall peak at -100, the value
            // resetPeakOverall leaves.
            for (int channel = 0; channel < source->channelCount(); ++channel)
                if (source->isClipped (channel) || source->peakOverallLevel (channel) != -100.0f)
                    return false;

            return true;
        }

        bool noChannelWasReset() const
        {
            // Unreset means both latches are still on and the overall peaks still hold the fed 1.5
            // and 1.2.
            return source->isClipped (0) && source->isClipped (1)
                && source->peakOverallLevel (0) == 1.5f && source->peakOverallLevel (1) == 1.2f;
        }

        // Held by pointer so a test can destroy the source while the meter stays attached.
        std::unique_ptr<LevelMeterSource> source = std::make_unique<LevelMeterSource>();
        RecordingLookAndFeel drawing; // outlives the meter, as a look-and-feel must
        LevelMeter meter { editorFlags };
        // Declared after the meter, so it is destroyed before the meter, but the destructor body
        // removes it from the meter first.
        ClickRecorder recorder;
    };
}

TEST_F (EditorMeterTest, ClickOnAClipLightOrPeakNumberResetsEveryChannel)
{
    struct Case
    {
        const char* description;
        int x, y;
        juce::ModifierKeys modifiers;
        std::string noticedElement; // empty: nothing noticed
        int noticedChannel;
    };

    // Coordinates follow the editor layout: y 5 hits the clip lights, y 370 the peak numbers and y
    // 200 a bar; x 10 falls on channel 0 and x 30 or 40 on channel 1. Only a left click on a light
    // or a number reaches a listener, and it resets both channels.
    const Case cases[] {
        { "left click on the first clip light", 10, 5, leftButton, "clip light", 0 },
        { "left click on the second clip light", 30, 5, leftButton, "clip light", 1 },
        { "left click on the first peak number", 10, 370, leftButton, "peak number", 0 },
        { "left click on the second peak number", 40, 370, leftButton, "peak number", 1 },
        { "right click on a clip light", 10, 5, rightButton, "", -1 },
        { "right click on a peak number", 10, 370, rightButton, "", -1 },
        { "left click on a bar", 10, 200, leftButton, "", -1 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        // Each case re-feeds the overloads, since an earlier case may have reset them; resize
        // keeps the peaks, so feeding again restores the expected values.
        source->resize (2, 0);
        feed (*source, { 1.5f, 1.2f });
        source->measureBlock (juce::AudioBuffer<float> (2, 0)); // no longer overloaded, still latched
        recorder.clicks.clear();

        click (testCase.x, testCase.y, testCase.modifiers);

        if (testCase.noticedElement.empty())
        {
            EXPECT_TRUE (recorder.clicks.empty()) << "a listener heard a click that should do nothing";
            EXPECT_TRUE (noChannelWasReset()) << "clip lights or peak numbers were reset";
            continue;
        }

        ASSERT_EQ (recorder.clicks.size(), 1u);
        EXPECT_EQ (recorder.clicks[0].element, testCase.noticedElement);
        EXPECT_EQ (recorder.clicks[0].channel, testCase.noticedChannel);
        EXPECT_TRUE (everyChannelWasReset()) << "some clip light stays lit or peak number keeps its value";
    }
}

TEST_F (EditorMeterTest, NextPaintShowsResetNumbersAndDarkClipLights)
{
    meter.setLookAndFeel (&drawing);

    // Clicking the first clip light resets both channels, so the next paint must draw both numbers
    // at -100 and both lights dark, value 0.
    click (10, 5);
    paintToImage (meter);

    const auto numbers = drawing.callsTo ("peak number");
    const auto lights = drawing.callsTo ("clip light");
    ASSERT_EQ (numbers.size(), 2u);
    ASSERT_EQ (lights.size(), 2u);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (numbers[channel].value, -100.0f) << "channel " << channel << "'s number (reads -100.0 dB)";
        EXPECT_EQ (lights[channel].value, 0.0f) << "channel " << channel << "'s clip light is lit";
    }
}

TEST_F (EditorMeterTest, EmptyClipHandlerOnlyNotifiesListeners)
{
    // Clearing the clip handler keeps the listener call but drops the reset; the peak-number
    // handler is separate and still resets.
    meter.onClipIndicatorClick = nullptr;

    click (10, 5);

    ASSERT_EQ (recorder.clicks.size(), 1u);
    EXPECT_EQ (recorder.clicks[0].element, "clip light");
    EXPECT_TRUE (noChannelWasReset());

    click (10, 370);
    EXPECT_TRUE (everyChannelWasReset()) << "the peak-number handler still resets";
}

TEST_F (EditorMeterTest, CustomHandlerReplacesTheResetAndRunsAfterTheListeners)
{
    std::vector<std::string> order;
    // The handler checks that it gets the clicked meter, the channel and the modifiers, and
    // records whether the listener already heard the click; because it replaces the default, no
    // channel gets reset.
    meter.onPeakNumberClick = [&] (LevelMeter& clicked, int channel, juce::ModifierKeys modifiers)
    {
        EXPECT_EQ (&clicked, &meter);
        EXPECT_EQ (channel, 1);
        EXPECT_TRUE (modifiers.isShiftDown());
        order.push_back (recorder.clicks.empty() ? "handler before listener" : "handler after listener");
    };

    // x 40, y 370 is channel 1's peak number, clicked with shift held.
    click (40, 370, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));

    EXPECT_EQ (order, std::vector<std::string> { "handler after listener" });
    EXPECT_TRUE (noChannelWasReset());
}

TEST_F (EditorMeterTest, RemovedListenerHearsNoMoreClicks)
{
    meter.removeListener (&recorder);
    click (10, 5);
    EXPECT_TRUE (recorder.clicks.empty());
    EXPECT_TRUE (everyChannelWasReset()) << "the default handler still runs without listeners";
}

TEST_F (EditorMeterTest, DestroyedSourceLeavesAnEmptyMeterThatIgnoresClicks)
{
    // A meter that never had a source gives the picture an empty meter should show.
    LevelMeter neverAttached { editorFlags };
    neverAttached.setSize (editorMeterWidth, editorMeterHeight);

    // Once the source is destroyed, the meter must behave as if it had none: neither click reaches
    // a listener, and the tick and paint draw only the background.
    source.reset();
    click (10, 5);
    click (10, 370);
    tick (meter);

    EXPECT_TRUE (recorder.clicks.empty());
    EXPECT_EQ (countDifferentPixels (paintToImage (meter), paintToImage (neverAttached)), 0)
        << "a meter whose source is gone shows more than the empty background";
}

TEST_F (EditorMeterTest, LetsAnIdleSourceDecayAfterEachPaint)
{
    meter.setLookAndFeel (&drawing);
    feed (*source, { 0.5f, 0.5f });
    // 110 ms without a block passes the source's 100 ms idle threshold.
    std::this_thread::sleep_for (std::chrono::milliseconds (110));

    // The paint draws the 0.5 bar from the last block, then lets the source decay; with no window,
    // that one silent step drops the RMS to 0.
    paintToImage (meter);

    ASSERT_FALSE (drawing.callsTo ("bar").empty());
    EXPECT_EQ (drawing.callsTo ("bar")[0].value, 0.5f) << "the paint shows the level before decaying it";
    EXPECT_EQ (source->rmsLevel (0), 0.0f) << "no audio for 100 ms, yet the level did not fall after the paint";
}

TEST (LevelMeter, TicksThirtyTimesASecondUntilToldOtherwise)
{
    LevelMeter meter;
    // 1000 / 30 truncates to 33 ms; a rate of 10 gives 1000 / 10 = 100 ms.
    EXPECT_EQ (timerIntervalMs (meter), 33);

    meter.setRepaintRate (10);
    EXPECT_EQ (timerIntervalMs (meter), 100);
}

TEST (LevelMeter, RepaintsOnTicksWhileItsPictureMayBeStale)
{
    struct Case
    {
        const char* description;
        bool attached, cached, paintFirst, newData;
        int expectedRepaints;
    };

    // Without a cache every tick repaints. With a cache, the meter repaints on every tick until
    // the cache has been drawn, then once for each batch of source news.
    const Case cases[] {
        { "no source, no cache: every tick", false, false, true, false, 3 },
        { "no source, cache not drawn yet: every tick", false, true, false, false, 3 },
        { "no source, cache drawn: never", false, true, true, false, 0 },
        { "source without news, cache drawn: never", true, true, true, false, 0 },
        { "source with news, cache drawn: once for the news", true, true, true, true, 1 },
        { "source without news, no cache: every tick", true, false, true, false, 3 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        LevelMeterSource source;
        source.resize (2, 0);
        LevelMeter meter { editorFlags };
        meter.setSize (editorMeterWidth, editorMeterHeight);
        meter.setVisible (true);
        meter.setCacheBackground (testCase.cached);

        if (testCase.attached)
            meter.attachSource (&source);

        if (testCase.paintFirst)
            paintToImage (meter);

        // Clears the news left by setup, so only the case's own feed counts.
        source.clearNewData();

        if (testCase.newData)
            feed (source, { 0.5f, 0.5f });

        int repaints = 0;
        meter.setCachedComponentImage (new RepaintCounter (repaints));
        repaints = 0; // installing the counter repaints once by itself

        for (int i = 0; i < 3; ++i)
            tick (meter);

        EXPECT_EQ (repaints, testCase.expectedRepaints);

        // After the ticks the source must show no news, whether or not the meter repainted for it.
        if (testCase.attached)
            EXPECT_FALSE (source.hasNewData()) << "a repaint leaves the source's news flagged";
    }
}

TEST (LevelMeter, RepaintsOnlyTheBarsWhileClipLightsAndNumbersStay)
{
    struct Layout
    {
        const char* description;
        LevelMeter::MeterFlags flags;
        int width, height;
    };

    const Layout layouts[] {
        { "the editor's compact meter", editorFlags, editorMeterWidth, editorMeterHeight },
        { "default strips", LevelMeter::NoFlags, 80, 300 },
        { "framed strips with numbers", LevelMeter::MeterFlags (LevelMeter::Framed | LevelMeter::PeakNumber), 80, 300 },
        { "horizontal strips", LevelMeter::HorizontalBars, 300, 80 },
        { "horizontal compact", LevelMeter::MeterFlags (LevelMeter::HorizontalBars | LevelMeter::Compact | LevelMeter::PeakNumber), 300, 80 },
        { "one selected channel", LevelMeter::OneChannel, 40, 300 },
    };

    // Rising and falling levels below the peaks already shown, so no number or light changes.
    const std::vector<std::vector<float>> levelSteps { { 0.05f, 0.02f }, { 0.9f, 0.7f }, { 0.3f, 1.1f }, { 0.001f, 0.4f } };

    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.description);
        PaintedMeter painted (layout.flags, layout.width, layout.height);
        auto shown = paintToImage (painted.meter);

        for (const auto& levels : levelSteps)
        {
            // Every pixel that changed since the previous picture must lie inside the areas the
            // tick asked to repaint, and those areas must not cover the whole meter.
            const auto repainted = painted.areasRepaintedFor (levels);
            const auto next = paintToImage (painted.meter);
            int changedPixels = 0;

            for (int y = 0; y < next.getHeight(); ++y)
                for (int x = 0; x < next.getWidth(); ++x)
                    if (next.getPixelAt (x, y) != shown.getPixelAt (x, y))
                    {
                        ++changedPixels;
                        EXPECT_TRUE (repainted.containsPoint ({ x, y })) << "a changed pixel at (" << x << ", " << y << ") is left stale";
                    }

            EXPECT_GT (changedPixels, 0) << "the levels changed nothing to check";
            EXPECT_FALSE (repainted.containsRectangle (painted.meter.getLocalBounds())) << "the whole meter was repainted";
            // The next step compares against this picture, so each step's changes are judged
            // alone.
            shown = next;
        }
    }
}

TEST (LevelMeter, RepaintsWhollyWhenMoreThanTheBarsMayChange)
{
    struct Case
    {
        const char* description;
        std::function<void (PaintedMeter&)> change;
    };

    // Each change alters something besides the bars (a number, a light, the layout, the flags or a
    // colour), so the tick after it must repaint the whole meter. In the gain-reduction case, a
    // tick and a paint first use up the full repaint from the flag change, so the tested tick
    // follows only a level change.
    const Case cases[] {
        { "a new overall peak changes a number", [] (PaintedMeter& m) { feed (m.source, { 0.5f, 1.4f }); } },
        { "reset clip lights", [] (PaintedMeter& m) { m.source.resetClipFlags(); feed (m.source, { 0.5f, 0.5f }); } },
        { "reset numbers", [] (PaintedMeter& m) { m.source.resetPeakOverall(); feed (m.source, { 0.5f, 0.5f }); } },
        { "another channel count", [] (PaintedMeter& m) { m.source.resize (1, 0); feed (m.source, { 0.5f }); } },
        { "new style bits", [] (PaintedMeter& m) { m.meter.setFlags (LevelMeter::NoFlags); } },
        { "a colour set on the meter", [] (PaintedMeter& m) { m.meter.setColour (LevelMeter::peakNumberTextColourId, juce::Colours::red); } },
        { "a gain-reduction meter's numbers follow its bars",
          [] (PaintedMeter& m) { m.meter.setFlags (LevelMeter::MeterFlags (editorFlags | LevelMeter::GainReduction));
                                 m.areasRepaintedFor ({ 0.5f, 0.5f });
                                 paintToImage (m.meter);
                                 feed (m.source, { 0.4f, 0.4f }); } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.description);
        PaintedMeter painted (editorFlags, editorMeterWidth, editorMeterHeight);
        // A plain level change repaints only part of the meter, so the full repaint seen later
        // must come from the change.
        ASSERT_FALSE (painted.areasRepaintedFor ({ 0.5f, 0.5f }).containsRectangle (painted.meter.getLocalBounds()));
        paintToImage (painted.meter);

        testCase.change (painted);
        EXPECT_TRUE (painted.areasRepaintedByATick().containsRectangle (painted.meter.getLocalBounds()));
    }
}

TEST (LevelMeter, CachedBackgroundShowsTheSamePicture)
{
    LevelMeterSource source;
    source.resize (2, 0);
    LevelMeter direct { editorFlags }, cached { editorFlags };
    cached.setCacheBackground (true);

    for (auto* meter : { &direct, &cached })
    {
        meter->setSize (editorMeterWidth, editorMeterHeight);
        meter->attachSource (&source);
    }

    // A fresh block before every paint, so that a slow run cannot let the levels decay in between.
    const auto paintWithFreshLevels = [&source] (LevelMeter& meter, std::vector<float> levels)
    {
        feed (source, levels);
        return paintToImage (meter);
    };

    for (const auto& levels : { std::vector<float> { 0.3f, 1.5f }, std::vector<float> { 0.6f } })
    {
        SCOPED_TRACE (std::to_string (levels.size()) + " channels");
        // The second pass with one channel requires the cached picture to follow the new channel
        // count.
        source.resize ((int) levels.size(), 0);
        const auto directImage = paintWithFreshLevels (direct, levels);
        // The first cached paint draws the background; the second, compared with the direct
        // picture, reuses it.
        paintWithFreshLevels (cached, levels);
        EXPECT_EQ (countDifferentPixels (paintWithFreshLevels (cached, levels), directImage), 0);
    }
}

TEST (LevelMeter, DrawsWithALookAndFeelThatProvidesTheMeterInterface)
{
    LevelMeterSource source;
    source.resize (2, 0);
    RecordingLookAndFeel provided;

    LevelMeter meter { editorFlags };
    meter.setSize (editorMeterWidth, editorMeterHeight);
    meter.attachSource (&source);
    // The meter's own drawing, kept to compare with once the look-and-feel is taken off.
    const auto ownPicture = paintToImage (meter);

    meter.setLookAndFeel (&provided);
    paintToImage (meter);
    // The recording look-and-feel notes one bar per channel, two here.
    EXPECT_EQ (provided.callsTo ("bar").size(), 2u) << "the meter ignored the look-and-feel set on it";

    meter.setLookAndFeel (nullptr);
    provided.calls.clear();
    const auto restoredPicture = paintToImage (meter);
    EXPECT_TRUE (provided.calls.empty()) << "the meter still draws with a look-and-feel it was taken off";
    EXPECT_EQ (countDifferentPixels (restoredPicture, ownPicture), 0);
}

TEST (LevelMeter, PicksUpTheMeterInterfaceFromItsParent)
{
    LevelMeterSource source;
    source.resize (2, 0);
    RecordingLookAndFeel provided;
    juce::Component parent;
    // The meter has no look-and-feel of its own, so it takes its parent's, as JUCE components do.
    parent.setLookAndFeel (&provided);

    LevelMeter meter { editorFlags };
    meter.setSize (editorMeterWidth, editorMeterHeight);
    meter.attachSource (&source);
    parent.addChildComponent (meter);

    paintToImage (meter);
    EXPECT_EQ (provided.callsTo ("bar").size(), 2u);

    // Detaches the meter and clears the parent's look-and-feel before the locals go away.
    parent.removeChildComponent (&meter);
    parent.setLookAndFeel (nullptr);
}

/*
 * Checks the limiter's editor the way a user meets it: each test gets a processor prepared at 48
 * kHz with 512-sample blocks and an open editor, whose knobs, meters, preset box and bypass toggle
 * the fixture finds by type among the editor's children. The tests then compare exact bounds and
 * colours, move parameters and controls in both directions, choose and restore programs, and click
 * a meter's clip light. Knobs are paired with parameter IDs by position, so knobParameterIDs must
 * keep the order in which childrenOfType yields the editor's sliders.
 */
#include "ChildComponents.h"
#include "MessagePump.h"
#include "plugin/PluginEditor.h"
#include "suite/PelmarLookAndFeel.h"
#include "suite/PluginHeader.h"

#include <gtest/gtest.h>

namespace
{
    // Finds a label by its visible text, and the first match wins. It gives nullptr when no label
    // shows that text, which the tests turn into an ASSERT failure before dereferencing.
    juce::Label* labelShowing (juce::Component& parent, const juce::String& text)
    {
        for (auto* label : childrenOfType<juce::Label> (parent))
            if (label->getText() == text)
                return label;

        return nullptr;
    }

    // Index i here names the parameter of knobs[i], so this order must match the sliders' order
    // among the editor's children.
    const char* const knobParameterIDs[] { "threshold", "lookahead", "release", "trim", "soft" };

    /** A processor with its editor open, and the editor's controls found the way a user sees them. */
    struct EditorFixture : testing::Test
    {
        EditorFixture()
        {
            // The rate and block size are both set before prepareToPlay, so the meter test can
            // call processBlock on a ready processor.
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            openEditor();
        }

        ~EditorFixture() override
        {
            // Teardown runs in the reverse of setup: the editor is destroyed before the processor
            // releases its resources.
            editor.reset();
            processor.releaseResources();
        }

        // Builds a fresh editor and finds its controls again, expecting exactly five sliders and
        // two meters. Reopening tests call it again after resetting the editor.
        void openEditor()
        {
            editor.reset (processor.createEditor());
            ASSERT_NE (editor, nullptr);
            knobs = childrenOfType<juce::Slider> (*editor);
            meters = childrenOfType<LevelMeter> (*editor);
            ASSERT_EQ (knobs.size(), 5u);
            ASSERT_EQ (meters.size(), 2u);
            // at (0) throws instead of reading an empty vector if the editor has no combo box or
            // toggle button; the first of each type is taken as the preset box and bypass toggle.
            presetBox = childrenOfType<juce::ComboBox> (*editor).at (0);
            bypassButton = childrenOfType<juce::ToggleButton> (*editor).at (0);
        }

        // parameter dereferences the lookup directly, so the ID must exist. valueOf reads the
        // value in the parameter's own range, the same units the knob shows, not 0 to 1.
        juce::RangedAudioParameter& parameter (const char* id)  { return *processor.parameters.getParameter (id); }
        float valueOf (const char* id)                          { return processor.parameters.getRawParameterValue (id)->load(); }

        CeiloraAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::vector<juce::Slider*> knobs;
        std::vector<LevelMeter*> meters;
        juce::ComboBox* presetBox = nullptr;
        juce::ToggleButton* bypassButton = nullptr;
    };
}

// The window has a fixed size and every control's bounds are compared exactly, so any layout
// change must update these rectangles.
TEST_F (EditorFixture, LaysOutEveryControlOfTheFixedWindow)
{
    EXPECT_EQ (editor->getWidth(), 690);
    EXPECT_EQ (editor->getHeight(), 525);
    EXPECT_FALSE (editor->isResizable()) << "the host could resize the window";
    EXPECT_TRUE (childrenOfType<juce::ResizableCornerComponent> (*editor).empty()) << "the user could resize the window";

    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    // Labels are found by their text, and meters and knobs by child order: meters[0] is taken as
    // the input meter, and knobs[3] sits under the "Output" label as the trim knob.
    const Case cases[] {
        { "header",          childrenOfType<suite::PluginHeader> (*editor).at (0), { 0, 0, 690, 55 } },
        { "inputLabel",      labelShowing (*editor, "INPUT"),      { 20, 75, 60, 20 } },
        { "inputMeter",      meters[0],                            { 25, 95, 50, 380 } },
        { "outputLabel",     labelShowing (*editor, "OUTPUT"),     { 610, 75, 60, 20 } },
        { "outputMeter",     meters[1],                            { 615, 95, 50, 380 } },
        { "thresholdLabel",  labelShowing (*editor, "Threshold"),  { 100, 75, 150, 25 } },
        { "thresholdSlider", knobs[0],                             { 100, 100, 150, 150 } },
        { "lookaheadLabel",  labelShowing (*editor, "Look-Ahead"), { 270, 75, 150, 25 } },
        { "lookaheadSlider", knobs[1],                             { 270, 100, 150, 150 } },
        { "releaseLabel",    labelShowing (*editor, "Release"),    { 440, 75, 150, 25 } },
        { "releaseSlider",   knobs[2],                             { 440, 100, 150, 150 } },
        { "trimLabel",       labelShowing (*editor, "Output"),     { 185, 270, 150, 25 } },
        { "trimSlider",      knobs[3],                             { 185, 295, 150, 150 } },
        { "softLabel",       labelShowing (*editor, "Soft Clip"),  { 355, 270, 150, 25 } },
        { "softSlider",      knobs[4],                             { 355, 295, 150, 150 } },
        { "presetLabel",     labelShowing (*editor, "Preset:"),    { 100, 465, 60, 40 } },
        { "presetBox",       presetBox,                            { 165, 465, 235, 40 } },
        { "bypassButton",    bypassButton,                         { 420, 465, 150, 40 } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // ASSERT stops the test at the first missing component, before the pointer is used.
        ASSERT_NE (testCase.component, nullptr) << "missing from the window";
        EXPECT_TRUE (testCase.component->isVisible());
        EXPECT_EQ (testCase.component->getBounds(), testCase.bounds);
    }
}

TEST_F (EditorFixture, DrawsTheKnobsWithTheSharedLookAndEditableValueBoxes)
{
    for (size_t index = 0; index < knobs.size(); ++index)
    {
        SCOPED_TRACE (knobParameterIDs[index]);
        auto& knob = *knobs[index];
        EXPECT_EQ (&knob.getLookAndFeel(), &suite::pelmarLookAndFeel());
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxWidth(), 70);
        EXPECT_EQ (knob.getTextBoxHeight(), 20);
        EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffe8e8e8));
        // The slider's text for its current value must equal the parameter's own text, so the
        // value box shows what the host shows.
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), parameter (knobParameterIDs[index]).getCurrentValueAsText())
            << "the value box shows the parameter's own text";
    }

    EXPECT_NE (&presetBox->getLookAndFeel(), &suite::pelmarLookAndFeel()) << "only the knobs use the theme's look";
}

TEST_F (EditorFixture, ColoursItsControlsAndMetersFromThePalette)
{
    struct Case
    {
        const char* what;
        juce::Component* component;
        int colourId;
        juce::uint32 argb;
    };

    const Case cases[] {
        { "bypass text",         bypassButton, juce::ToggleButton::textColourId,      0xffe8e8e8 },
        { "bypass tick",         bypassButton, juce::ToggleButton::tickColourId,      0xff4a9eff },
        { "preset background",   presetBox,    juce::ComboBox::backgroundColourId,    0xff1a1a1a },
        { "preset text",         presetBox,    juce::ComboBox::textColourId,          0xffe8e8e8 },
        { "preset outline",      presetBox,    juce::ComboBox::outlineColourId,       0xff2a2a2a },
        { "preset arrow",        presetBox,    juce::ComboBox::arrowColourId,         0xff4a9eff },
        { "preset label",        labelShowing (*editor, "Preset:"), juce::Label::textColourId, 0xffe8e8e8 },
        { "INPUT label",         labelShowing (*editor, "INPUT"),   juce::Label::textColourId, 0xff909090 },
        { "OUTPUT label",        labelShowing (*editor, "OUTPUT"),  juce::Label::textColourId, 0xff909090 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        ASSERT_NE (testCase.component, nullptr);
        // isColourSpecified requires the colour to be set on the component itself, so a matching
        // default from the look and feel would not pass.
        EXPECT_TRUE (testCase.component->isColourSpecified (testCase.colourId));
        EXPECT_EQ (testCase.component->findColour (testCase.colourId), juce::Colour (testCase.argb));
    }

    // Both meters must carry the same eight colours.
    const std::pair<int, juce::uint32> meterColours[] {
        { LevelMeter::gradientLowColourId,       0xff00ff88 },
        { LevelMeter::gradientMidColourId,       0xffffcc00 },
        { LevelMeter::gradientHighColourId,      0xffff3344 },
        { LevelMeter::meterBackgroundColourId,   0xff151515 },
        { LevelMeter::elementBackgroundColourId, 0xff151515 },
        { LevelMeter::peakNumberTextColourId,    0xff909090 },
        { LevelMeter::tickMarkColourId,          0xff2a2a2a },
        { LevelMeter::elementOutlineColourId,    0xff2a2a2a },
    };

    for (auto* meter : meters)
    {
        for (const auto& [id, argb] : meterColours)
        {
            // The colour IDs have no names here, so the trace shows each one in hex.
            SCOPED_TRACE ("meter colour 0x" + juce::String::toHexString (id));
            EXPECT_TRUE (meter->isColourSpecified (id));
            EXPECT_EQ (meter->findColour (id), juce::Colour (argb));
        }
    }
}

TEST_F (EditorFixture, KnobsAndToggleFollowAndMoveTheirParameters)
{
    for (size_t index = 0; index < knobs.size(); ++index)
    {
        const auto* id = knobParameterIDs[index];
        SCOPED_TRACE (id);
        auto& param = parameter (id);
        auto& knob = *knobs[index];

        // setValueNotifyingHost takes a normalised value, which the knob shows after mapping
        // through the parameter's range with convertFrom0to1. The knob is checked straight away,
        // with no message pumping.
        param.setValueNotifyingHost (0.25f);
        EXPECT_FLOAT_EQ ((float) knob.getValue(), param.convertFrom0to1 (0.25f)) << "the knob did not follow its parameter";

        const auto target = param.convertFrom0to1 (0.8f);
        // sendNotificationSync runs the slider's listeners before setValue returns, so the
        // parameter can be read on the next line. The 1e-4 tolerance allows for small float
        // differences.
        knob.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (valueOf (id), target, 1.0e-4f) << "turning the knob did not move its parameter";
    }

    // A normalised 1.0 switches bypass on.
    parameter ("bypass").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (bypassButton->getToggleState()) << "the toggle did not follow bypass";

    bypassButton->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (valueOf ("bypass"), 0.0f) << "the toggle did not switch bypass off";
    EXPECT_EQ (bypassButton->getButtonText(), "BYPASS");
}

TEST_F (EditorFixture, ChoosingBrickWallAppliesTheProgramAndSwitchesBypassOff)
{
    // The five programs have item IDs 1 to 5, and the program index is the ID minus one, so ID 5
    // is program 4.
    ASSERT_EQ (presetBox->getNumItems(), 5);
    const char* names[] { "Init", "Transparent", "Aggressive", "Soft Touch", "Brick Wall" };

    for (int index = 0; index < 5; ++index)
    {
        EXPECT_EQ (presetBox->getItemId (index), index + 1);
        EXPECT_EQ (presetBox->getItemText (index), names[index]);
    }

    // Bypass is switched on first, so the test can see that choosing a preset switches it off.
    bypassButton->setToggleState (true, juce::sendNotificationSync);
    presetBox->setSelectedId (5, juce::sendNotificationSync);

    EXPECT_EQ (processor.getCurrentProgram(), 4);
    // These are Brick Wall's values in knob order: threshold, lookahead, release, trim, soft.
    const float expected[] { -0.1f, 8.0f, 40.0f, 0.0f, 0.05f };

    for (size_t index = 0; index < knobs.size(); ++index)
        EXPECT_NEAR ((float) knobs[index]->getValue(), expected[index], 1.0e-4f) << knobParameterIDs[index] << " knob";

    EXPECT_FALSE (bypassButton->getToggleState()) << "the toggle still shows bypass on";
    EXPECT_EQ (valueOf ("bypass"), 0.0f);

    // Clearing the selection (item ID 0) is no program and changes nothing.
    presetBox->setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 4);
}

TEST_F (EditorFixture, AReopenedEditorShowsTheCurrentProgram)
{
    // Program 0 shows as item ID 1.
    EXPECT_EQ (presetBox->getSelectedId(), 1);

    // The editor is closed before the program changes, so only the new editor's construction can
    // show program 2 as item ID 3.
    editor.reset();
    processor.setCurrentProgram (2);
    openEditor();

    EXPECT_EQ (presetBox->getSelectedId(), 3);
    EXPECT_EQ (presetBox->getText(), "Aggressive");
}

TEST_F (EditorFixture, FollowsARestoredStateWhileOpen)
{
    // The settings of another session: "Soft Touch", then edited, with bypass on.
    CeiloraAudioProcessor saved;
    // Program 3 is "Soft Touch", which shows as item ID 4.
    saved.setCurrentProgram (3);
    auto& savedThreshold = *saved.parameters.getParameter ("threshold");
    // convertTo0to1 turns -9 in the parameter's range into the normalised value that
    // setValueNotifyingHost expects.
    savedThreshold.setValueNotifyingHost (savedThreshold.convertTo0to1 (-9.0f));
    saved.parameters.getParameter ("bypass")->setValueNotifyingHost (1.0f);

    juce::MemoryBlock chunk;
    saved.getStateInformation (chunk);
    // The state is restored into the fixture's processor while its editor is open.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    // The preset box's update comes through the message loop, so messages are pumped until it
    // shows ID 4 or the limit of 2000 passes.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return presetBox->getSelectedId() == 4; }, 2000))
        << "the preset box still shows " << presetBox->getText();

    // These are Soft Touch's values with the threshold replaced by the edited -9.
    const float expected[] { -9.0f, 4.0f, 100.0f, 1.0f, 0.6f };

    for (size_t index = 0; index < knobs.size(); ++index)
        EXPECT_NEAR ((float) knobs[index]->getValue(), expected[index], 1.0e-4f) << knobParameterIDs[index] << " knob";

    EXPECT_TRUE (bypassButton->getToggleState()) << "the toggle does not show the restored bypass";
}

TEST_F (EditorFixture, ClickingAMeterResetsOnlyItsOwnSourceThroughTheDefaultHandlers)
{
    // The editor installs no handlers of its own: a clip-light click does the meter's default,
    // and the left meter's default acts on the input source, the right one's on the output.
    for (auto* meter : meters)
    {
        EXPECT_TRUE (meter->onClipIndicatorClick != nullptr);
        EXPECT_TRUE (meter->onPeakNumberClick != nullptr);
    }

    parameter ("trim").setValueNotifyingHost (1.0f);  // +24 dB: the output clips too
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // A peak of 1.5 on both channels is above full scale, so the input source marks a clip. With
    // trim at its maximum, the output clips as well.
    block.setSample (0, 100, 1.5f);
    block.setSample (1, 100, 1.5f);
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    // Both sources must be clipped before the clicks, or the resets below would prove nothing.
    ASSERT_TRUE (processor.inputMeterSource.isClipped (0));
    ASSERT_TRUE (processor.outputMeterSource.isClipped (0));

    const auto clickClipLight = [] (LevelMeter& meter)
    {
        const auto now = juce::Time::getCurrentTime();
        // (10, 5) is in the meter's own coordinates and is taken as a point inside its clip light.
        const juce::Point<float> clipLight (10.0f, 5.0f);
        // mouseDown is called directly with a hand-built left-button event, so no window or real
        // mouse is involved. The event and mouse-down positions and times are the same, with a
        // click count of 1.
        meter.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), clipLight,
                           juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                           juce::MouseInputSource::defaultTiltY, &meter, &meter, now, clipLight, now, 1, false });
    };

    clickClipLight (*meters[0]);
    EXPECT_FALSE (processor.inputMeterSource.isClipped (0)) << "the left meter's clip light did not reset the input";
    // The left meter is clicked first, and the output must still be clipped afterwards. This shows
    // that the left meter acts only on the input source.
    EXPECT_TRUE (processor.outputMeterSource.isClipped (0)) << "the left meter reset the output";

    clickClipLight (*meters[1]);
    EXPECT_FALSE (processor.outputMeterSource.isClipped (0)) << "the right meter's clip light did not reset the output";
}

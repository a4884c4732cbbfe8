/*
 * Builds and lays out the limiter's fixed-size editor. It has two level meters fed by the
 * processor's input and output meter sources, five rotary knobs and a bypass toggle bound to
 * parameters through attachments, and a preset box listing the processor's programs. The
 * constructor configures every child before setting the size, so resized places them once. Preset
 * box item IDs sit one above program indices. Picking an item sets the program, and a 5 Hz timer
 * re-selects the box silently when the program changes elsewhere.
 */
#include "PluginEditor.h"

#include "suite/Colors.h"
#include "suite/Fonts.h"
#include "suite/PelmarLookAndFeel.h"

namespace
{
    // The layout fills this size exactly: 690 minus two 20 px margins leaves 650, and the two 60
    // px meter columns with their 20 px gaps leave 490, the first knob row's width. Vertically,
    // 525 minus the 55 px header and the margins leaves 430, which is 175 + 20 + 175 + 20 + 40.
    constexpr int editorWidth = 690;
    constexpr int editorHeight = 525;

    constexpr int headerHeight = 55;
    constexpr int margin = 20;
    constexpr int meterColumnWidth = 60;
    constexpr int meterColumnGap = 20;
    constexpr int meterLabelHeight = 20;
    constexpr int meterBottomGap = 30;
    constexpr int meterInset = 5;

    constexpr int knobWidth = 150;
    constexpr int knobHeight = 150;
    constexpr int captionHeight = 25;
    // One knob's width plus a 20 px gap between neighbouring knobs.
    constexpr int knobColumnStep = knobWidth + 20;
    constexpr int knobRowHeight = captionHeight + knobHeight;
    constexpr int rowGap = 20;

    constexpr int stripHeight = 40;
    constexpr int presetAreaWidth = 300;
    constexpr int presetLabelWidth = 60;
    constexpr int presetLabelGap = 5;
    constexpr int presetBoxWidth = 235;
    constexpr int bypassWidth = 150;

    constexpr int meterRepaintHz = 30;
    constexpr int programCheckHz = 5;

    // Puts the caption directly above its knob in the given column; column 2 starts 340 px right
    // of the row's left edge.
    void placeKnob (juce::Rectangle<int> row, int column, juce::Label& caption, juce::Slider& slider)
    {
        const auto x = row.getX() + column * knobColumnStep;
        caption.setBounds (x, row.getY(), knobWidth, captionHeight);
        slider.setBounds (x, row.getY() + captionHeight, knobWidth, knobHeight);
    }
}

//==============================================================================
CeiloraAudioProcessorEditor::CeiloraAudioProcessorEditor (CeiloraAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit)
{
    addAndMakeVisible (header);

    setUpMeter (inputMeter, audioProcessor.inputMeterSource);
    setUpMeter (outputMeter, audioProcessor.outputMeterSource);

    setUpMeterLabel (inputLabel, "INPUT");
    setUpMeterLabel (outputLabel, "OUTPUT");

    for (auto* slider : { &thresholdSlider, &lookaheadSlider, &releaseSlider, &trimSlider, &softSlider })
        setUpKnob (*slider);

    auto& parameters = audioProcessor.parameters;
    // Each attachment binds by parameter ID, so these strings must match the IDs in the
    // processor's parameter layout.
    thresholdAttachment = std::make_unique<SliderAttachment> (parameters, "threshold", thresholdSlider);
    lookaheadAttachment = std::make_unique<SliderAttachment> (parameters, "lookahead", lookaheadSlider);
    releaseAttachment = std::make_unique<SliderAttachment> (parameters, "release", releaseSlider);
    trimAttachment = std::make_unique<SliderAttachment> (parameters, "trim", trimSlider);
    softAttachment = std::make_unique<SliderAttachment> (parameters, "soft", softSlider);

    for (auto* caption : { &thresholdLabel, &lookaheadLabel, &releaseLabel, &trimLabel, &softLabel })
        addAndMakeVisible (*caption);

    bypassButton.setButtonText ("BYPASS");
    bypassButton.setColour (juce::ToggleButton::textColourId, suite::Colors::text);
    bypassButton.setColour (juce::ToggleButton::tickColourId, suite::Colors::accent);
    addAndMakeVisible (bypassButton);
    // The toggle follows the processor's "bypass" parameter through this attachment.
    bypassAttachment = std::make_unique<ButtonAttachment> (parameters, "bypass", bypassButton);

    presetLabel.setText ("Preset:", juce::dontSendNotification);
    presetLabel.setJustificationType (juce::Justification::centredRight);
    presetLabel.setColour (juce::Label::textColourId, suite::Colors::text);
    presetLabel.setFont (suite::Fonts::getParamLabel());
    addAndMakeVisible (presetLabel);

    fillPresetBox();
    addAndMakeVisible (presetBox);

    setResizable (false, false);
    // Last, so the first layout pass sees every child configured.
    setSize (editorWidth, editorHeight);

    // Started only once the preset box is filled, so the first tick compares against a populated
    // box.
    startTimerHz (programCheckHz);
}

void CeiloraAudioProcessorEditor::setUpMeter (LevelMeter& meter, LevelMeterSource& source)
{
    meter.setFlags (LevelMeter::MeterFlags (LevelMeter::Compact | LevelMeter::PeakNumber));
    meter.attachSource (&source);
    meter.setRepaintRate (meterRepaintHz);

    // Unframed, the meter covers its bounds with the opaque panel colour: its 30 repaints a second
    // need not repaint the editor behind it, nor redraw its unchanging scale each time.
    meter.setOpaque (true);
    meter.setCacheBackground (true);

    // The meter's colour IDs paired with palette colours, applied one by one in the loop below.
    const std::pair<LevelMeter::MeterColourId, suite::PaletteColour> colours[] {
        { LevelMeter::gradientLowColourId,       suite::Colors::meterGreen },
        { LevelMeter::gradientMidColourId,       suite::Colors::meterYellow },
        { LevelMeter::gradientHighColourId,      suite::Colors::meterRed },
        { LevelMeter::meterBackgroundColourId,   suite::Colors::panelDark },
        { LevelMeter::elementBackgroundColourId, suite::Colors::panelDark },
        { LevelMeter::peakNumberTextColourId,    suite::Colors::textDim },
        { LevelMeter::tickMarkColourId,          suite::Colors::border },
        { LevelMeter::elementOutlineColourId,    suite::Colors::border },
    };

    for (const auto& [id, colour] : colours)
        meter.setColour (id, colour);

    addAndMakeVisible (meter);
}

void CeiloraAudioProcessorEditor::setUpMeterLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, suite::Colors::textDim);
    label.setFont (suite::Fonts::getParamLabel());
    addAndMakeVisible (label);
}

void CeiloraAudioProcessorEditor::setUpKnob (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Shows an editable 70 x 20 value box under the knob.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 20);
    // The slider keeps only a pointer to this look-and-feel, so that object must outlive the
    // slider.
    slider.setLookAndFeel (&suite::pelmarLookAndFeel());
    slider.setColour (juce::Slider::textBoxTextColourId, suite::Colors::text);
    addAndMakeVisible (slider);
}

void CeiloraAudioProcessorEditor::fillPresetBox()
{
    // ComboBox IDs must be non-zero, because 0 means no selection. Program 0 ("Init") therefore
    // becomes ID 1.
    for (int index = 0; index < audioProcessor.getNumPrograms(); ++index)
        presetBox.addItem (audioProcessor.getProgramName (index), index + 1);

    // Runs before onChange is assigned, and sends no notification either way, so filling the box
    // never applies a program.
    showCurrentProgram();

    presetBox.setColour (juce::ComboBox::backgroundColourId, suite::Colors::panelLight);
    presetBox.setColour (juce::ComboBox::textColourId, suite::Colors::text);
    presetBox.setColour (juce::ComboBox::outlineColourId, suite::Colors::border);
    presetBox.setColour (juce::ComboBox::arrowColourId, suite::Colors::accent);

    presetBox.onChange = [this] { presetChosen(); };
}

void CeiloraAudioProcessorEditor::timerCallback()
{
    // Only rewrites the selection when it has drifted from the processor's program.
    if (presetBox.getSelectedId() != audioProcessor.getCurrentProgram() + 1)
        showCurrentProgram();
}

void CeiloraAudioProcessorEditor::showCurrentProgram()
{
    // Silent, so syncing the display never calls presetChosen, whose setCurrentProgram would
    // reload the preset's values over any knob changes made since.
    presetBox.setSelectedId (audioProcessor.getCurrentProgram() + 1, juce::dontSendNotification);
}

void CeiloraAudioProcessorEditor::presetChosen()
{
    const auto id = presetBox.getSelectedId();

    // ID 0 (nothing selected) or an ID past the last program is ignored rather than mapped to an
    // index.
    if (id >= 1 && id <= audioProcessor.getNumPrograms())
        audioProcessor.setCurrentProgram (id - 1);
}

//==============================================================================
void CeiloraAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only the background is painted here; the children draw over it.
    g.fillAll (suite::Colors::background);
}

void CeiloraAudioProcessorEditor::resized()
{
    // The header spans the full width above the margins; the 20 px margin applies to the remaining
    // area only.
    auto area = getLocalBounds();
    header.setBounds (area.removeFromTop (headerHeight));
    area = area.reduced (margin);

    const auto left = area.removeFromLeft (meterColumnWidth);
    const auto right = area.removeFromRight (meterColumnWidth);
    area.removeFromLeft (meterColumnGap);
    area.removeFromRight (meterColumnGap);

    // The column is taken by value, so the removeFrom calls trim this copy and not the left and
    // right rectangles.
    const auto layOutMeterColumn = [] (juce::Rectangle<int> column, juce::Label& label, LevelMeter& meter)
    {
        label.setBounds (column.removeFromTop (meterLabelHeight));
        column.removeFromBottom (meterBottomGap);
        // At the default size each meter is 50 px wide (60 minus 5 on each side) and 380 px tall
        // (430 minus the 20 px label and the 30 px bottom gap).
        meter.setBounds (column.reduced (meterInset, 0));
    };

    layOutMeterColumn (left, inputLabel, inputMeter);
    layOutMeterColumn (right, outputLabel, outputMeter);

    // Three knobs span 2 * 170 + 150 = 490 px, the full remaining width, so centring has no effect
    // at the default size.
    const auto firstRow = area.removeFromTop (knobRowHeight).withSizeKeepingCentre (2 * knobColumnStep + knobWidth, knobRowHeight);
    placeKnob (firstRow, 0, thresholdLabel, thresholdSlider);
    placeKnob (firstRow, 1, lookaheadLabel, lookaheadSlider);
    placeKnob (firstRow, 2, releaseLabel, releaseSlider);

    area.removeFromTop (rowGap);
    // Two knobs span 320 px, so centring within 490 indents this row by 85 px.
    const auto secondRow = area.removeFromTop (knobRowHeight).withSizeKeepingCentre (knobColumnStep + knobWidth, knobRowHeight);
    placeKnob (secondRow, 0, trimLabel, trimSlider);
    placeKnob (secondRow, 1, softLabel, softSlider);

    area.removeFromTop (rowGap);
    auto strip = area.removeFromTop (stripHeight);

    // The 300 px preset area holds the 60 px label, a 5 px gap and the 235 px box.
    auto presetArea = strip.removeFromLeft (presetAreaWidth);
    presetLabel.setBounds (presetArea.removeFromLeft (presetLabelWidth));
    presetArea.removeFromLeft (presetLabelGap);
    presetBox.setBounds (presetArea.removeFromLeft (presetBoxWidth));

    // The bypass toggle is centred in the 190 px left of the strip after the preset area.
    bypassButton.setBounds (strip.withSizeKeepingCentre (bypassWidth, stripHeight));
}

// Writes the live app's icon: Ceilora's knob, drawn by the editor's own look-and-feel, on a
// rounded panel in the maker's palette, as PNG files in the folder layout of the hicolor icon
// theme (<folder>/<size>x<size>/apps/ceilora.png).
//
// Usage: ceilora-icon FOLDER SIZE...

#include "suite/Colors.h"
#include "suite/PelmarLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
    // The knob's pointer stands at three quarters of its travel: a limiter near its ceiling.
    constexpr double knobPosition = 0.75;

    juce::Image drawIcon (int size)
    {
        juce::Image icon (juce::Image::ARGB, size, size, true);
        juce::Graphics g (icon);
        const auto bounds = icon.getBounds().toFloat();
        const auto corner = (float) size * 0.18f;

        g.setColour (suite::Colors::panelLight);
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (suite::Colors::border);
        g.drawRoundedRectangle (bounds.reduced ((float) size / 64.0f), corner, juce::jmax (1.0f, (float) size / 64.0f));

        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setRange (0.0, 1.0);
        knob.setValue (knobPosition, juce::dontSendNotification);
        const auto params = knob.getRotaryParameters();
        const auto knobArea = icon.getBounds().reduced (size / 10);

        suite::pelmarLookAndFeel().drawRotarySlider (g, knobArea.getX(), knobArea.getY(), knobArea.getWidth(),
                                                     knobArea.getHeight(), (float) knobPosition,
                                                     params.startAngleRadians, params.endAngleRadians, knob);
        return icon;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
}

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 3)
    {
        std::cerr << "usage: ceilora-icon FOLDER SIZE...\n";
        return 1;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    for (int i = 2; i < argc; ++i)
    {
        const auto size = juce::String (argv[i]).getIntValue();
        const auto name = juce::String (size) + "x" + juce::String (size);
        const auto file = folder.getChildFile (name).getChildFile ("apps").getChildFile ("ceilora.png");

        if (size < 16 || size > 1024 || ! writePng (drawIcon (size), file))
        {
            std::cerr << "ceilora-icon: cannot write a " << argv[i] << " pixel icon to " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}

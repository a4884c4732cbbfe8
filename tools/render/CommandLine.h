#pragma once

#include "RenderOptions.h"

/** Reads ceilora-render's arguments into RenderOptions and holds the tool's usage text. */
class CommandLine
{
public:
    /** The arguments main() received, without the program's name, as text; fails for one that is
        not UTF-8, which no path or value here can be. */
    static juce::Result readArguments (int argc, const char* const* argv, juce::StringArray& arguments);

    /** Fills options from the arguments (without the program name); fails with a one-line reason. */
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& options);

    static juce::String getUsage();

    /** The file a render of input goes to when no output is named. */
    static juce::File getDefaultOutputFor (const juce::File& input);

    /** The file a render of input goes to in an output folder; with an extension, in that format. */
    static juce::File getOutputInFolder (const juce::File& input, const juce::File& folder, const juce::String& extension = {});

private:
    static juce::Result parseArguments (const juce::StringArray& arguments, RenderOptions& options);
};

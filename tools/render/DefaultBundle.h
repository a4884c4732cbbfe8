#pragma once

#include <juce_core/juce_core.h>

/**
    The Ceilora.vst3 the tool loads when --plugin names none: the one built with it while it runs
    from the build tree; once installed, the one installed beside it (<prefix>/lib/vst3 for
    <prefix>/bin), then the user's and the system's VST3 folders.
*/
struct DefaultBundle
{
    /** The candidates in the order they are tried. */
    static juce::Array<juce::File> getCandidates (const juce::File& executable);

    /** The first candidate that exists, or the first of all when none does, for the error message. */
    static juce::File find();
};

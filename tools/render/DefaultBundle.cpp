/*
 * Lists the places the plug-in bundle may be, most specific first, and picks the first one that
 * exists as a folder.
 */
#include "DefaultBundle.h"

juce::Array<juce::File> DefaultBundle::getCandidates (const juce::File& executable)
{
    juce::Array<juce::File> candidates;

    if (executable.isAChildOf (juce::File (CEILORA_BUILD_DIR)))
        candidates.add (juce::File (CEILORA_BUILT_BUNDLE));

    // The bundle installed beside the tool: an executable in /opt/x/bin gives
    // /opt/x/lib/vst3/Ceilora.vst3.
    candidates.add (executable.getParentDirectory().getSiblingFile ("lib/vst3/Ceilora.vst3"));
    candidates.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Ceilora.vst3"));
    candidates.add (juce::File ("/usr/local/lib/vst3/Ceilora.vst3"));
    candidates.add (juce::File ("/usr/lib/vst3/Ceilora.vst3"));
    return candidates;
}

juce::File DefaultBundle::find()
{
    const auto candidates = getCandidates (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    for (const auto& candidate : candidates)
        if (candidate.isDirectory())
            return candidate;

    // At least four candidates are always listed, so there is always a first one to name.
    return candidates.getFirst();
}

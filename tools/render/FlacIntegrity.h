#pragma once

#include <juce_core/juce_core.h>

/**
    Decodes a whole FLAC file with libFLAC and fails, in one line, when it is damaged: a frame whose
    checksum fails or that cannot be parsed, fewer or more samples than STREAMINFO states, decoded
    audio whose MD5 differs from STREAMINFO's. A reader that pads or skips what it cannot decode
    would otherwise render a damaged file as if whole.
*/
struct FlacIntegrity
{
    /** Fails with the reason alone (the caller names the file). */
    static juce::Result check (const juce::File& flacFile);
};

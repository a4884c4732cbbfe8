#pragma once

#include <juce_core/juce_core.h>

/**
    Reads a WAV, AIFF or FLAC file's header with the tool's own code and refuses, in one line, any
    header it does not understand exactly, before a library's reader interprets it: an unknown
    encoding or channel mask, a channel count the mask contradicts, sizes past the end of the file,
    a second format chunk. For a FLAC file it also decodes the whole stream once (FlacIntegrity).
    Files of other formats (MP3, Ogg, W64...) are left to the library, which reads its own.
*/
struct InputHeader
{
    /** Fails with the reason alone (the caller names the file). */
    static juce::Result check (const juce::File& input);
};

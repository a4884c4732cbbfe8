#pragma once

#include <juce_core/juce_core.h>

/**
    libsndfile numbers an Ogg stream (Opus, Vorbis) with a serial drawn from the clock, so two
    encodes of the same audio differ in those bytes. This gives every page of a written file one
    fixed serial instead and its checksum anew, so that the same render writes the same file.
*/
struct OggStreamSerial
{
    static constexpr juce::uint32 fixedSerial = 0x43454c52;

    /** Rewrites the file in place; fails when it is not a well-formed Ogg stream. */
    static juce::Result makeFixed (const juce::File& file);

    /** The checksum Ogg pages carry: CRC-32 with polynomial 0x04c11db7, unreflected, from zero. */
    static juce::uint32 checksum (const juce::uint8* data, size_t size);
};

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/**
    The reading step of ceilora-render: opens any audio file libsndfile reads for rendering, or
    says in one line why it cannot be rendered (missing, a folder, unreadable, not audio, damaged
    or cut short).
*/
struct InputFile
{
    static juce::Result open (const juce::File& input, std::unique_ptr<juce::AudioFormatReader>& reader);
};

#pragma once

#include "BatchRenderer.h"

/** What a batch of renders tells at its end: a table of the files, or one JSON document. */
struct BatchReport
{
    /** One line for a file as it finishes. */
    static juce::String describeFile (const BatchRenderer::Outcome& outcome);

    /** A table of every file's loudness and true peak before and after, and what failed. */
    static juce::String describeTable (const std::vector<BatchRenderer::Outcome>& outcomes);

    /** Every rendered file's report, and every failure with its reason. */
    static juce::var toJson (const std::vector<BatchRenderer::Outcome>& outcomes);
};

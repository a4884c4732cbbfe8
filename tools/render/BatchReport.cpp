/*
 * Formats batch outcomes three ways: a status line per file, a fixed-width table ending in a count
 * of rendered files, or a JSON object with a "files" array of reports and a "failures" array of
 * inputs and their errors. Absent and non-finite figures print as seven-character placeholders so
 * the table's columns stay aligned.
 */
#include "BatchReport.h"

namespace
{
    // Same width as "%7.2f": -23 prints as " -23.00", and an absent value as a right-aligned dash.
    juce::String figure (const std::optional<double>& value)
    {
        return value.has_value() ? juce::String::formatted ("%7.2f", *value) : juce::String ("      -");
    }

    juce::String peak (double decibels)
    {
        // The sign is always shown, as in "  -1.00"; std::isfinite sends both infinite and NaN
        // values to the "-inf" placeholder.
        return std::isfinite (decibels) ? juce::String::formatted ("%+7.2f", decibels) : juce::String ("   -inf");
    }
}

juce::String BatchReport::describeFile (const BatchRenderer::Outcome& outcome)
{
    if (outcome.result.failed())
        return "failed  " + outcome.result.getErrorMessage();

    return "done    " + outcome.report.describeBriefly();
}

juce::String BatchReport::describeTable (const std::vector<BatchRenderer::Outcome>& outcomes)
{
    juce::String text;
    text << "\n  in LUFS  in dBTP  out LUFS  out dBTP  GR dB  clips  seconds  file\n";
    auto numFailed = 0;

    for (const auto& outcome : outcomes)
    {
        if (outcome.result.failed())
        {
            text << "  failed: " << outcome.input.getFullPathName() << "\n";
            ++numFailed;
            continue;
        }

        const auto& report = outcome.report;
        text << "  " << figure (report.inputLoudness.integratedLufs) << "  " << peak (report.inputLoudness.truePeakDecibels)
             << "   " << figure (report.outputLoudness.integratedLufs) << "   " << peak (report.outputLoudness.truePeakDecibels)
             << juce::String::formatted ("  %5.2f", report.largestReduction.decibels)
             << "  " << juce::String (report.clipCount).paddedLeft (' ', 5)
             << "  " << juce::String::formatted ("%7.2f", report.secondsTaken)
             << "  " << report.output.getFullPathName() << "\n";
    }

    // Five outcomes with one failure print "4 of 5 files rendered".
    text << (int) outcomes.size() - numFailed << " of " << (int) outcomes.size() << " files rendered\n";
    return text;
}

juce::var BatchReport::toJson (const std::vector<BatchRenderer::Outcome>& outcomes)
{
    juce::Array<juce::var> files, failures;

    for (const auto& outcome : outcomes)
    {
        if (outcome.result.wasOk())
        {
            files.add (outcome.report.toJson());
            continue;
        }

        // The var that takes this pointer holds the object by reference count, so nothing deletes
        // it by hand.
        auto* failure = new juce::DynamicObject();
        failure->setProperty ("input", outcome.input.getFullPathName());
        failure->setProperty ("error", outcome.result.getErrorMessage());
        failures.add (juce::var (failure));
    }

    auto* document = new juce::DynamicObject();
    document->setProperty ("files", files);
    document->setProperty ("failures", failures);
    return document;
}

// ceilora-render: renders audio files through the Ceilora plug-in (Ceilora.vst3, or a
// Ceilora.lv2), as a host would, and reports the levels and loudness before and after.

#include "BatchRenderer.h"
#include "BatchReport.h"
#include "CommandLine.h"
#include "ProgressBar.h"
#include "Renderer.h"

#include <iostream>

namespace
{
    // The bar counts in thousandths of the whole: a share of 0.42 from the renderer becomes update
    // (420), drawn as 42%.
    constexpr juce::int64 progressSteps = 1000;

    // Prints the message with the program's name on the error stream and yields exit status 1, so
    // a caller can return it straight from main.
    int fail (const juce::String& message)
    {
        std::cerr << "ceilora-render: " << message << std::endl;
        return 1;
    }

    int renderOne (const RenderOptions& options)
    {
        Renderer renderer (options);

        {
            // The bar lives in this inner scope so that its destructor wipes the line before the
            // summary reaches standard output; an early return on failure clears it the same way.
            ProgressBar progress (progressSteps);
            renderer.onProgress = [&progress] (double share) { progress.update ((juce::int64) (share * progressSteps)); };

            if (const auto result = renderer.run(); result.failed())
                return fail (result.getErrorMessage());
        }

        // A single render's JSON goes through the batch report as a one-entry list, so one file
        // and many give the same shape.
        if (options.json)
            std::cout << juce::JSON::toString (BatchReport::toJson ({ { options.input, juce::Result::ok(), renderer.getReport() } })) << std::endl;
        else
            std::cout << renderer.getSummary() << std::flush;

        return 0;
    }

    int renderBatch (const RenderOptions& options)
    {
        if (const auto created = options.outputFolder.createDirectory(); created.failed())
            return fail ("cannot create the output folder \"" + options.outputFolder.getFullPathName() + "\": " + created.getErrorMessage());

        BatchRenderer batch (options);
        std::vector<BatchRenderer::Outcome> outcomes;

        {
            ProgressBar progress (progressSteps);
            batch.onProgress = [&progress] (double share) { progress.update ((juce::int64) (share * progressSteps)); };
            // Hiding the bar first lets each file's line or error start on a clean line, and the
            // next progress update draws the bar again; in JSON mode a success prints nothing
            // here, but failures still reach the error stream.
            batch.onFileDone = [&progress, &options] (const BatchRenderer::Outcome& outcome)
            {
                progress.hide();

                if (outcome.result.failed())
                    std::cerr << "ceilora-render: " << outcome.result.getErrorMessage() << std::endl;
                else if (! options.json)
                    std::cout << BatchReport::describeFile (outcome) << std::endl;
            };

            outcomes = batch.run();
        }

        std::cout << (options.json ? juce::JSON::toString (BatchReport::toJson (outcomes)) + "\n" : BatchReport::describeTable (outcomes)) << std::flush;

        // One failed file makes the whole run exit with 1, even when the other files were written.
        const auto anyFailed = std::any_of (outcomes.begin(), outcomes.end(), [] (const auto& outcome) { return outcome.result.failed(); });
        return anyFailed ? 1 : 0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    RenderOptions options;

    if (const auto read = CommandLine::readArguments (argc, argv, arguments); read.failed())
        return fail (read.getErrorMessage());

    if (const auto parsed = CommandLine::parse (arguments, options); parsed.failed())
        return fail (parsed.getErrorMessage());

    // Help and version are looked at only after parsing succeeded, so a bad argument fails even
    // beside them.
    if (options.showHelp)
    {
        std::cout << CommandLine::getUsage() << std::endl;
        return 0;
    }

    if (options.showVersion)
    {
        std::cout << "ceilora-render " << JucePlugin_VersionString << std::endl;
        return 0;
    }

    // The plug-in and JUCE's plug-in hosting expect a message thread: this one.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (options.listPlugin)
    {
        Renderer renderer (options);

        if (const auto result = renderer.listPlugin(); result.failed())
            return fail (result.getErrorMessage());

        std::cout << renderer.getSummary() << std::flush;
        return 0;
    }

    // A non-empty batch list chooses batch mode; otherwise one input, or the demo signal, is
    // rendered.
    return options.batchInputs.isEmpty() ? renderOne (options) : renderBatch (options);
}

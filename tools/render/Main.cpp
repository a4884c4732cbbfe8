// ceilora-render: renders an audio file through the built Ceilora.vst3 (or a Ceilora.lv2), as a
// host would, and reports the levels before and after.

#include "CommandLine.h"
#include "Renderer.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const auto fail = [] (const juce::String& message)
    {
        std::cerr << "ceilora-render: " << message << std::endl;
        return 1;
    };

    juce::StringArray arguments;
    RenderOptions options;

    if (const auto read = CommandLine::readArguments (argc, argv, arguments); read.failed())
        return fail (read.getErrorMessage());

    if (const auto parsed = CommandLine::parse (arguments, options); parsed.failed())
        return fail (parsed.getErrorMessage());

    if (options.showHelp)
    {
        std::cout << CommandLine::getUsage() << std::endl;
        return 0;
    }

    // The plug-in and JUCE's plug-in hosting expect a message thread: this one.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Renderer renderer (options);

    if (const auto result = options.listPlugin ? renderer.listPlugin() : renderer.run(); result.failed())
        return fail (result.getErrorMessage());

    std::cout << renderer.getSummary() << std::flush;
    return 0;
}

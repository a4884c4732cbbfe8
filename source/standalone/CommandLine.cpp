#include "CommandLine.h"

#include <juce_core/juce_core.h>

CommandLineRequest parseCommandLine (const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
            return { CommandLineRequest::Action::showHelp, {} };

        if (argument == "--version")
            return { CommandLineRequest::Action::showVersion, {} };
    }

    if (! arguments.empty())
        return { CommandLineRequest::Action::reject, "unknown argument '" + arguments.front() + "' (see 'ceilora --help')" };

    return {};
}

std::string helpText()
{
    return "Usage: ceilora [--help] [--version]\n"
           "\n"
           "Ceilora, a look-ahead peak limiter, as a live app for JACK and ALSA.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "\n"
           "Audio: when a JACK server (or PipeWire's JACK layer) is running, Ceilora registers\n"
           "its ports there as client 'Ceilora' (in_1, in_2, out_1, out_2) and connects none of\n"
           "them: patch them with your JACK patchbay. Without a JACK server it opens ALSA's\n"
           "default device with its input muted until you unmute it in Options > Audio/MIDI\n"
           "Settings, where you can also switch between JACK and ALSA. JACK_DEFAULT_SERVER\n"
           "names another JACK server.\n"
           "\n"
           "Settings: the limiter's settings, the chosen preset and the audio device are saved\n"
           "on quit in $XDG_CONFIG_HOME/ceilora/ceilora.settings (~/.config by default).\n";
}

std::string versionText()
{
    return std::string ("ceilora ") + JucePlugin_VersionString + "\n";
}

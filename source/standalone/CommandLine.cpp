/*
 * Turns the program's arguments into a request to run, to print help or the version, or to reject
 * an option. It also holds the two texts printed for help and version. Any argument other than the
 * help and version options is rejected.
 */
#include "CommandLine.h"

#include <juce_core/juce_core.h>

CommandLineRequest parseCommandLine (const std::vector<std::string>& arguments)
{
    // Help and version win wherever they appear, even after an unknown argument: "--foo --help"
    // prints help. When both appear, the first one wins.
    for (const auto& argument : arguments)
    {
        if (argument == "--help" || argument == "-h")
            return { CommandLineRequest::Action::showHelp, {} };

        if (argument == "--version")
            return { CommandLineRequest::Action::showVersion, {} };
    }

    // With no help or version option present, any argument is rejected, and the message names the
    // first: "--foo bar" reports '--foo'.
    if (! arguments.empty())
        return { CommandLineRequest::Action::reject, "unknown argument '" + arguments.front() + "' (see 'ceilora --help')" };

    // No arguments gives the default request, which is to run.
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
           "its ports there as client 'Ceilora' (in_1, in_2, out_1, out_2; the limiter uses the\n"
           "first two of each) and connects none of them: patch them with your JACK patchbay\n"
           "(or qpwgraph or pw-link under PipeWire); it keeps every link you make.\n"
           "Without a JACK server it opens ALSA's default device with its input muted until you\n"
           "unmute it in Options > Audio/MIDI Settings, where you can also switch between JACK\n"
           "and ALSA. With no device to open it stays up without audio and says why.\n"
           "JACK_DEFAULT_SERVER names another JACK server.\n"
           "\n"
           "Settings: the limiter's settings, the chosen preset and the audio device are saved\n"
           "on quit in $XDG_CONFIG_HOME/ceilora/ceilora.settings (~/.config by default).\n";
}

std::string versionText()
{
    return std::string ("ceilora ") + JucePlugin_VersionString + "\n";
}

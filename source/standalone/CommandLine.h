#pragma once

#include <string>
#include <vector>

/**
    What the app's command line asks for: to run, or only to print its help or version (which
    needs no display), or an option it does not know.
*/
struct CommandLineRequest
{
    enum class Action
    {
        run,
        showHelp,
        showVersion,
        reject
    };

    Action action = Action::run;
    std::string error;
};

/** Reads the arguments that follow the program's name. */
CommandLineRequest parseCommandLine (const std::vector<std::string>& arguments);

/** The text --help prints. */
std::string helpText();

/** The text --version prints. */
std::string versionText();

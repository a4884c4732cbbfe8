/*
 * Parses the arguments after the program name and answers help or version on stdout (exit 0) or a
 * rejected argument on stderr (exit 1). Otherwise it checks that an X display opens before handing
 * control to JUCE's application main with the app's factory.
 */
#include "CeiloraApp.h"
#include "CommandLine.h"

#include <X11/Xlib.h>

#include <iostream>

namespace
{
    juce::JUCEApplicationBase* createCeiloraApp()
    {
        return new CeiloraApp();
    }

    // JUCE would carry on without a display and fail later, or fall back to display :0.
    bool canOpenDisplay()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        XCloseDisplay (display);
        return true;
    }
}

int main (int argc, char* argv[])
{
    const auto request = parseCommandLine ({ argv + 1, argv + argc });

    switch (request.action)
    {
        case CommandLineRequest::Action::showHelp:    std::cout << helpText(); return 0;
        case CommandLineRequest::Action::showVersion: std::cout << versionText(); return 0;
        case CommandLineRequest::Action::reject:      std::cerr << "ceilora: " << request.error << "\n"; return 1;
        case CommandLineRequest::Action::run:         break;
    }

    if (! canOpenDisplay())
    {
        // An unset DISPLAY and an empty one are both reported as "not set".
        const auto* name = std::getenv ("DISPLAY");
        std::cerr << "ceilora: cannot open a display (DISPLAY is " << (name != nullptr && *name != 0 ? "'" + std::string (name) + "'" : std::string ("not set"))
                  << "); ceilora is a window app: start it in a desktop session\n";
        return 1;
    }

    // The factory must be set before JUCEApplicationBase::main, which calls it to create the app
    // object.
    juce::JUCEApplicationBase::createInstance = &createCeiloraApp;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

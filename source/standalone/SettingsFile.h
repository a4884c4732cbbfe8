#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/**
    The live app's settings file: where it lives ($XDG_CONFIG_HOME/ceilora, by default
    ~/.config/ceilora) and opening it so that a damaged file never stops the app: such a file is
    moved aside, with a warning, and the app starts with its defaults.
*/
namespace SettingsFile
{
    /** The file for the given value of XDG_CONFIG_HOME (null when unset) and home folder. */
    juce::File location (const char* xdgConfigHome, const juce::File& home);

    struct Opened
    {
        std::unique_ptr<juce::PropertiesFile> properties;
        juce::String warning;  // empty unless the file was damaged or unreadable
    };

    /** Opens the file, moving it aside first when it cannot be read as settings. */
    Opened open (const juce::File& file);
}

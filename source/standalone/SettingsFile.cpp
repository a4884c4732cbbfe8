/*
 * Works out the settings path from XDG_CONFIG_HOME or the home folder. It opens that file as an
 * XML PropertiesFile after moving aside any existing file that does not parse as XML with a
 * PROPERTIES root.
 */
#include "SettingsFile.h"

namespace
{
    constexpr auto folderName = "ceilora";
    constexpr auto fileName = "ceilora.settings";

    // The root element JUCE's PropertiesFile writes and reads back.
    constexpr auto propertiesTag = "PROPERTIES";

    bool readsAsSettings (const juce::File& file)
    {
        const auto xml = juce::XmlDocument::parse (file);
        // A parse failure and a different root element both count as unreadable.
        return xml != nullptr && xml->hasTagName (propertiesTag);
    }

    juce::PropertiesFile::Options xmlStorage()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }
}

// Example: a relative value such as "cfg" gives home/.config/ceilora/ceilora.settings, and so does
// null.
juce::File SettingsFile::location (const char* xdgConfigHome, const juce::File& home)
{
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    const auto configHome = (xdgConfigHome != nullptr && juce::File::isAbsolutePath (xdgConfigHome))
                                ? juce::File (xdgConfigHome)
                                : home.getChildFile (".config");

    return configHome.getChildFile (folderName).getChildFile (fileName);
}

SettingsFile::Opened SettingsFile::open (const juce::File& file)
{
    juce::String warning;

    // A file that does not exist yet is not checked, so a first run starts with the defaults and
    // no warning.
    if (file.exists() && ! readsAsSettings (file))
    {
        // Example: "ceilora.settings" goes to "ceilora.settings.damaged", or to a sibling name not
        // yet in use if that exists, so an earlier damaged copy is not overwritten.
        const auto setAside = file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling (false);

        warning = file.moveFileTo (setAside)
                      ? "the settings file " + file.getFullPathName() + " is damaged or unreadable; moved it to "
                            + setAside.getFullPathName() + " and started with the defaults"
                      : "the settings file " + file.getFullPathName()
                            + " is damaged or unreadable and cannot be moved aside; started with the defaults";
    }

    // The folder must exist before the properties can later be saved into it.
    file.getParentDirectory().createDirectory();
    return { std::make_unique<juce::PropertiesFile> (file, xmlStorage()), warning };
}

/*
 * Checks where the settings file is placed for each XDG_CONFIG_HOME value, and how opening treats
 * a missing, a valid and an unreadable file in a temporary folder.
 */
#include "SettingsFile.h"

#include <gtest/gtest.h>

TEST (SettingsFile, LivesInTheConfigFolderXdgNamesOrInDotConfig)
{
    struct Case
    {
        const char* xdgConfigHome;
        const char* expected;
    };

    const Case cases[] {
        { "/home/ada/cfg",  "/home/ada/cfg/ceilora/ceilora.settings" },
        { nullptr,          "/home/ada/.config/ceilora/ceilora.settings" },
        { "",               "/home/ada/.config/ceilora/ceilora.settings" },
        // A relative XDG_CONFIG_HOME is invalid and is ignored.
        { "relative/cfg",   "/home/ada/.config/ceilora/ceilora.settings" },
    };

    for (const auto& testCase : cases)
    {
        // Names the case in any failure, showing (unset) for a null variable.
        SCOPED_TRACE (testCase.xdgConfigHome != nullptr ? testCase.xdgConfigHome : "(unset)");
        // The home folder is passed in, so the result does not depend on the machine running the
        // test.
        EXPECT_EQ (SettingsFile::location (testCase.xdgConfigHome, juce::File ("/home/ada")).getFullPathName(), testCase.expected);
    }
}

TEST (SettingsFile, KeepsAGoodFileAndItsValuesAndSetsAsideOnlyABadOne)
{
    // createTempFile only names a file, so the test relies on save creating the missing folders
    // below it.
    const auto folder = juce::File::createTempFile ("ceilora-settings-test");
    const auto file = folder.getChildFile ("ceilora/ceilora.settings");

    {
        auto opened = SettingsFile::open (file);
        EXPECT_TRUE (opened.warning.isEmpty()) << "a missing file is no damage";
        opened.properties->setValue ("filterState", "kept");
        ASSERT_TRUE (opened.properties->save());
    }

    {
        const auto reopened = SettingsFile::open (file);
        EXPECT_TRUE (reopened.warning.isEmpty()) << reopened.warning;
        EXPECT_EQ (reopened.properties->getValue ("filterState"), "kept");
    }

    // Truncated XML, which cannot be parsed.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name="));
    const auto damaged = SettingsFile::open (file);
    EXPECT_TRUE (damaged.warning.contains (file.getFullPathName())) << damaged.warning;
    EXPECT_FALSE (damaged.properties->containsKey ("filterState"));
    // The bad file is expected to be moved aside with .damaged appended, its content unchanged.
    EXPECT_EQ (file.getSiblingFile ("ceilora.settings.damaged").loadFileAsString(), "<PROPERTIES><VALUE name=");

    folder.deleteRecursively();
}

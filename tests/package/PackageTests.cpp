// Installs the bundles into scratch prefixes; builds the Debian package as a release would, checks
// it with Debian's own checker, unpacks it as dpkg would install it, and loads the bundles from
// there through JUCE's hosting of each format.

#include "BundleHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
    /** The files of installed Ceilora.lv2 and Ceilora.vst3 bundles, one a line, their folders being given. */
    juce::String bundleFiles (const juce::String& lv2Bundle, const juce::String& vst3Bundle)
    {
        // Lists the expected files relative to the test's folder in no particular order; callers
        // pass the result through sortedLines before comparing.
        return lv2Bundle + "/dsp.ttl\n"
             + lv2Bundle + "/libCeilora.so\n"
             + lv2Bundle + "/manifest.ttl\n"
             + lv2Bundle + "/presets.ttl\n"
             + lv2Bundle + "/ui.ttl\n"
             + vst3Bundle + "/Contents/Resources/Snapshots/ABCDEF019182FAEB504C4D5243453031_snapshot.png\n"
             + vst3Bundle + "/Contents/Resources/Snapshots/ABCDEF019182FAEB504C4D5243453031_snapshot_2.0x.png\n"
             + vst3Bundle + "/Contents/Resources/moduleinfo.json\n"
             + vst3Bundle + "/Contents/x86_64-linux/Ceilora.so";
    }

    /** The live app's and the render tool's files installed under the prefix, one a line, with the
        PipeWire limiter sink's configuration. */
    juce::String programFiles (const juce::String& prefix)
    {
        // Paths are relative to the prefix given, which the package test sets to usr.
        return prefix + "/bin/ceilora\n"
             + prefix + "/bin/ceilora-render\n"
             + prefix + "/share/applications/ceilora.desktop\n"
             + prefix + "/share/doc/ceilora/examples/ceilora-limiter.conf\n"
             + prefix + "/share/icons/hicolor/128x128/apps/ceilora.png\n"
             + prefix + "/share/icons/hicolor/256x256/apps/ceilora.png\n"
             + prefix + "/share/icons/hicolor/48x48/apps/ceilora.png\n"
             + prefix + "/share/man/man1/ceilora-render.1.gz\n"
             + prefix + "/share/man/man1/ceilora.1.gz";
    }

    /** The lines in order, as filesBelow lists them. */
    juce::String sortedLines (const juce::String& lines)
    {
        auto sorted = juce::StringArray::fromLines (lines);
        // Drops empty lines, such as the one an empty programs list leaves, then sorts
        // case-sensitively like filesBelow, so the two strings compare line for line.
        sorted.removeEmptyStrings();
        sorted.sort (false);
        return sorted.joinIntoString ("\n");
    }

    /** The files anywhere below the folder, one a line, in order. */
    juce::String filesBelow (const juce::File& folder)
    {
        juce::StringArray files;

        // Lists every file recursively as a path relative to the folder; folders themselves do not
        // appear.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            files.add (entry.getFile().getRelativePathFrom (folder));

        files.sort (false);
        return files.joinIntoString ("\n");
    }

    juce::String shellQuoted (const juce::String& text)
    {
        // Inside single quotes the shell expands nothing, so each embedded quote becomes '\''
        // (close the quote, add an escaped quote, reopen): it's becomes 'it'\''s'.
        return "'" + text.replace ("'", "'\\''") + "'";
    }

    /** The package, built once for all tests here and unpacked into a scratch folder. */
    class DebianPackage : public testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // createTempFile names a file that does not exist yet, which is then made a folder.
            folder = juce::File::createTempFile ("ceilora-package-test");
            folder.createDirectory();
            const auto log = folder.getChildFile ("cpack.log");
            // cpack's output goes to a log in the folder, and that log becomes the failure message
            // if cpack fails.
            const auto command = juce::String (CEILORA_CPACK) + " --config " + shellQuoted (CEILORA_CPACK_CONFIG)
                                 + " -B " + shellQuoted (folder.getChildFile ("out").getFullPathName())
                                 + " > " + shellQuoted (log.getFullPathName()) + " 2>&1";

            // Setup failures are stored rather than asserted; SetUp then fails every test with the
            // stored message.
            if (std::system (command.toRawUTF8()) != 0)
            {
                failure = "cpack failed:\n" + log.loadFileAsString();
                return;
            }

            const auto packages = folder.getChildFile ("out").findChildFiles (juce::File::findFiles, false, "*.deb");

            // Exactly one .deb is expected in the output folder.
            if (packages.size() != 1)
            {
                failure = "cpack made " + juce::String (packages.size()) + " packages";
                return;
            }

            package = packages[0];
            // dpkg-deb -x extracts the package's files under root as dpkg would lay them out,
            // without installing the package.
            const auto unpack = juce::String (CEILORA_DPKG_DEB) + " -x " + shellQuoted (package.getFullPathName())
                                + " " + shellQuoted (root().getFullPathName());

            if (std::system (unpack.toRawUTF8()) != 0)
                failure = "dpkg-deb could not unpack " + package.getFileName();
        }

        static void TearDownTestSuite()
        {
            folder.deleteRecursively();
        }

        void SetUp() override
        {
            // Tests stop here when the package could not be built or unpacked, before any path
            // under root is used.
            ASSERT_TRUE (failure.isEmpty()) << failure;
        }

        static juce::File root()  { return folder.getChildFile ("root"); }

        static juce::String controlField (const juce::String& field)
        {
            juce::ChildProcess dpkg;
            // dpkg-deb -f prints the named control field's value; trimming drops the trailing
            // newline.
            dpkg.start (juce::StringArray { CEILORA_DPKG_DEB, "-f", package.getFullPathName(), field });
            return dpkg.readAllProcessOutput().trim();
        }

        // Shared by every test in the suite, set once in SetUpTestSuite.
        static inline juce::File folder, package;
        static inline juce::String failure;
    };
}

TEST (Install, PutsEachBundleWhereLinuxHostsLookForItsFormat)
{
    struct Case
    {
        const char* prefix;
        const char* expectedLv2Bundle;
        const char* expectedVst3Bundle;
        const char* expectedProgramPrefix;  // null: a plug-in folder, which gets neither the app nor the tool
    };

    // An ordinary prefix gets lib/lv2, lib/vst3 and the programs beneath it. A prefix whose last
    // folder ends in .vst3 or .lv2, with or without a trailing slash, counts as a plug-in folder,
    // and the bundles go into sibling folders with each extension; for example, opt/plugins.lv2
    // puts the VST3 bundle in opt/plugins.vst3.
    const Case cases[] {
        { "usr/local",       "usr/local/lib/lv2/Ceilora.lv2", "usr/local/lib/vst3/Ceilora.vst3", "usr/local" },
        { "home/.local",     "home/.local/lib/lv2/Ceilora.lv2", "home/.local/lib/vst3/Ceilora.vst3", "home/.local" },
        { "home/.vst3",      "home/.lv2/Ceilora.lv2",         "home/.vst3/Ceilora.vst3",         nullptr },
        { "home/.vst3/",     "home/.lv2/Ceilora.lv2",         "home/.vst3/Ceilora.vst3",         nullptr },
        { "home/.lv2",       "home/.lv2/Ceilora.lv2",         "home/.vst3/Ceilora.vst3",         nullptr },
        { "opt/plugins.lv2", "opt/plugins.lv2/Ceilora.lv2",   "opt/plugins.vst3/Ceilora.vst3",   nullptr },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.prefix);
        const auto folder = juce::File::createTempFile ("ceilora-install-test");
        // The prefix is shell-quoted, and the output is discarded so only the exit code is
        // checked.
        const auto command = juce::String (CEILORA_CMAKE) + " --install " + shellQuoted (CEILORA_BUILD_DIR)
                             + " --prefix " + shellQuoted (folder.getFullPathName() + "/" + testCase.prefix) + " > /dev/null";

        ASSERT_EQ (std::system (command.toRawUTF8()), 0);

        // Plug-in folders get no programs; the empty string leaves an empty line for sortedLines
        // to drop.
        const auto programs = testCase.expectedProgramPrefix != nullptr ? programFiles (testCase.expectedProgramPrefix) : juce::String();
        EXPECT_EQ (filesBelow (folder), sortedLines (bundleFiles (testCase.expectedLv2Bundle, testCase.expectedVst3Bundle) + "\n" + programs))
            << "a host would not find the plug-in, a desktop the app, or a user the render tool";

        // Installed, the tool loads the bundle installed beside it.
        if (testCase.expectedProgramPrefix != nullptr)
        {
            const auto prefix = folder.getChildFile (testCase.expectedProgramPrefix);
            juce::ChildProcess tool;
            ASSERT_TRUE (tool.start (juce::StringArray { prefix.getChildFile ("bin/ceilora-render").getFullPathName(), "--list" }));
            // --list must first name the VST3 bundle installed under the same prefix.
            EXPECT_TRUE (tool.readAllProcessOutput().startsWith ("Bundle " + prefix.getChildFile ("lib/vst3/Ceilora.vst3").getFullPathName() + "\n"));
        }
        folder.deleteRecursively();
    }
}

TEST_F (DebianPackage, InstallsTheBundlesUnderUsrLibWithTheirDocuments)
{
    EXPECT_EQ (filesBelow (root()), sortedLines (bundleFiles ("usr/lib/lv2/Ceilora.lv2", "usr/lib/vst3/Ceilora.vst3") + "\n"
                                                 + programFiles ("usr")
                                                 + "\nusr/share/doc/ceilora/changelog.gz\nusr/share/doc/ceilora/copyright"));

    EXPECT_EQ (controlField ("Package"), "ceilora");
    EXPECT_EQ (controlField ("Version"), "0.1.0");
    EXPECT_EQ (controlField ("Section"), "sound");
    EXPECT_TRUE (controlField ("Depends").contains ("libfreetype6")) << "a machine without FreeType would install a bundle that cannot load";
}

TEST_F (DebianPackage, CarriesTheAppWithAValidDesktopEntryItsIconSizesAndAJackServerRecommended)
{
    EXPECT_EQ (controlField ("Recommends"), "jackd2 | pipewire-jack");
    // The JACK client library the app links is a dependency; a JACK server must not be.
    for (auto dependency : juce::StringArray::fromTokens (controlField ("Depends").replaceCharacter ('|', ','), ",", ""))
    {
        // Alternatives split at '|' are checked as separate names, each cut before any
        // parenthesised version constraint.
        const auto name = dependency.upToFirstOccurrenceOf ("(", false, false).trim();
        EXPECT_FALSE (name == "jackd2" || name == "jackd" || name == "pipewire-jack") << "the package forces " << name << " on everyone";
    }

    // access with X_OK checks that the unpacked app is executable.
    EXPECT_EQ (::access (root().getChildFile ("usr/bin/ceilora").getFullPathName().toRawUTF8(), X_OK), 0);

    juce::ChildProcess validate;
    ASSERT_TRUE (validate.start (juce::StringArray { "desktop-file-validate",
                                                     root().getChildFile ("usr/share/applications/ceilora.desktop").getFullPathName() }));
    const auto complaints = validate.readAllProcessOutput();
    // Both the exit code and the printed output must be clean, so a message that still leaves the
    // exit code at zero also fails the test.
    EXPECT_EQ (validate.getExitCode(), 0u) << complaints;
    EXPECT_TRUE (complaints.isEmpty()) << complaints;

    for (const auto size : { 48, 128, 256 })
    {
        const auto name = juce::String (size) + "x" + juce::String (size);
        const auto icon = juce::ImageFileFormat::loadFrom (root().getChildFile ("usr/share/icons/hicolor/" + name + "/apps/ceilora.png"));
        ASSERT_TRUE (icon.isValid()) << name;
        EXPECT_EQ (icon.getWidth(), size);
        EXPECT_EQ (icon.getHeight(), size);
        // Drawn, not blank: the knob's lit pointer is there in the accent colour's blue.
        auto blueish = 0;

        // Counts pixels with blue above 200 and red below 150; more than a quarter of the side
        // length must match, so more than 12 pixels for the 48x48 icon.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (const auto pixel = icon.getPixelAt (x, y); pixel.getBlue() > 200 && pixel.getRed() < 150)
                    ++blueish;

        EXPECT_GT (blueish, size / 4) << "the " << name << " icon shows no lit knob";
    }
}

TEST_F (DebianPackage, PassesDebiansPackageCheckerWithoutErrorsOrWarnings)
{
    // The lintian path is empty when the tool was not found, and the test is then skipped.
    if (juce::String (CEILORA_LINTIAN).isEmpty())
        GTEST_SKIP() << "lintian is not installed";

    juce::ChildProcess lintian;
    ASSERT_TRUE (lintian.start (juce::StringArray { CEILORA_LINTIAN, package.getFullPathName() }));
    const auto output = lintian.readAllProcessOutput();
    juce::StringArray complaints;

    // Only error (E:) and warning (W:) lines count; lintian's other lines are ignored.
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("E:") || line.startsWith ("W:"))
            complaints.add (line);

    EXPECT_TRUE (complaints.isEmpty()) << "Debian's checker finds fault with the package:\n" << complaints.joinIntoString ("\n");
}

TEST_F (DebianPackage, ItsBundlesLoadInAHostAndProcessLikeTheBuiltOnes)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    for (const auto& builtBundle : BundleHost::builtBundles)
    {
        SCOPED_TRACE (BundleHost::nameOf (builtBundle));
        // Each built bundle's packaged copy sits under usr/lib/lv2 or usr/lib/vst3, chosen by its
        // extension.
        const auto installed = root().getChildFile (builtBundle.hasFileExtension ("lv2") ? "usr/lib/lv2" : "usr/lib/vst3")
                                     .getChildFile (builtBundle.getFileName());

        auto packaged = BundleHost::loadBundle (sampleRate, blockSize, installed);
        auto built = BundleHost::loadBundle (sampleRate, blockSize, builtBundle);
        ASSERT_NE (packaged, nullptr) << "a host could not load " << installed.getFullPathName();
        ASSERT_NE (built, nullptr);

        EXPECT_EQ (packaged->getPluginDescription().name, "Ceilora");
        EXPECT_EQ (packaged->getPluginDescription().manufacturerName, "Pelmar");

        // By name: LV2 hosting lists the presets in an order of its own.
        for (auto* instance : { packaged.get(), built.get() })
        {
            juce::StringArray presets;

            for (int index = 0; index < instance->getNumPrograms(); ++index)
                presets.add (instance->getProgramName (index));

            // Both instances get the same preset, chosen by name, before prepareToPlay.
            instance->setCurrentProgram (presets.indexOf ("Aggressive"));
            instance->prepareToPlay (sampleRate, blockSize);
        }

        // A fixed seed gives the same noise on every run; samples span ±1.6, about +4 dBFS.
        juce::Random random (99);
        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
        {
            juce::AudioBuffer<float> input (2, blockSize);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample (channel, i, 1.6f * (2.0f * random.nextFloat() - 1.0f));

            // Both instances process copies of the same input.
            auto fromPackage = input;
            auto fromBuild = input;
            packaged->processBlock (fromPackage, midi);
            built->processBlock (fromBuild, midi);

            // Packaged and built instances must produce bit-identical output, sample by sample.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (fromPackage.getSample (channel, i), fromBuild.getSample (channel, i)) << "block " << block << ", sample " << i;

            // The limiter must also keep each processed block's peak below 1.5.
            EXPECT_LT (fromPackage.getMagnitude (0, blockSize), 1.5f) << "the packaged limiter let +4 dBFS noise through";
        }

        for (auto* instance : { packaged.get(), built.get() })
            instance->releaseResources();
    }
}

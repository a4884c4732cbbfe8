// Reads the built bundle's VST3 factory directly, the first thing any host does with a module.

#include "Vst3Module.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

using namespace Steinberg;

namespace
{
    // Narrows each UTF-16 code unit to one char until the terminating zero, so a character outside
    // ASCII would come out as a different byte; every string compared through it here is ASCII.
    std::string fromUtf16 (const char16* text)
    {
        std::string result;

        for (; *text != 0; ++text)
            result += (char) *text;

        return result;
    }

    // Asks the object for Interface through queryInterface and gives null when it answers anything
    // but kResultOk; a non-null result holds a reference that the caller releases, as the class
    // test does at its end.
    template <typename Interface>
    Interface* query (FUnknown* object)
    {
        void* result = nullptr;
        return object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    // Builds a 16-byte class ID from the given eight bytes followed by the same eight-character
    // suffix, so the two classes below differ only in their first half.
    std::array<uint8_t, 16> classIdWithPrefix (std::array<uint8_t, 8> prefix)
    {
        std::array<uint8_t, 16> id {};
        std::memcpy (id.data(), prefix.data(), 8);
        std::memcpy (id.data() + 8, "PLMRCE01", 8);
        return id;
    }
}

TEST (Vst3Factory, DescribesPelmarAsAUnicodeVendorWithoutContacts)
{
    // The constructor opens the module, calls ModuleEntry and fetches the factory; the destructor
    // releases the factory, calls ModuleExit and closes the module, so each test opens its own.
    LoadedModule module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Pelmar");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // Exact equality, so the factory may set no flag besides kUnicode.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);

    for (const auto* entryPoint : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (module.handle, entryPoint), nullptr) << entryPoint;
}

TEST (Vst3Factory, ExportsTheProcessorAndControllerClassesWithTheirIdentity)
{
    struct ExpectedClass
    {
        const char* category;
        std::array<uint8_t, 16> classId;
        const char* name;
        const char* subCategories;
    };

    // Indexed as the factory lists its classes. The compatibility class has no name here, which
    // makes the loop check only its category.
    const ExpectedClass expected[] {
        { "Audio Module Class",         classIdWithPrefix ({ 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB }), "Ceilora", "Fx" },
        { "Component Controller Class", classIdWithPrefix ({ 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD }), "Ceilora", "Fx" },
        { "Plugin Compatibility Class", {},                                                                    nullptr,   nullptr },
    };

    LoadedModule module;
    ASSERT_NE (module.factory, nullptr);
    ASSERT_EQ (module.factory->countClasses(), 3) << "the two classes, then the framework's compatibility class";

    // Each query adds a reference, which is released at the end of the test; the factory's own
    // reference stays with LoadedModule.
    auto* factory2 = query<IPluginFactory2> (module.factory);
    auto* factory3 = query<IPluginFactory3> (module.factory);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 index = 0; index < 3; ++index)
    {
        const auto& want = expected[index];
        SCOPED_TRACE (want.category);

        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        EXPECT_STREQ (info.category, want.category);

        // Only the compatibility class has a null name, so it skips the identity checks.
        if (want.name == nullptr)
            continue;

        EXPECT_EQ (std::memcmp (info.cid, want.classId.data(), 16), 0);
        EXPECT_STREQ (info.name, want.name);
        EXPECT_STREQ (info.vendor, "Pelmar");
        EXPECT_STREQ (info.version, "0.1.0");
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12");
        EXPECT_STREQ (info.subCategories, want.subCategories);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);

        // The wide record holds the same class, but its name, vendor, version and SDK version are
        // UTF-16 and go through fromUtf16. Its category and subcategories stay narrow and are
        // compared as C strings.
        PClassInfoW wide {};
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &wide), kResultOk);
        EXPECT_EQ (std::memcmp (wide.cid, want.classId.data(), 16), 0);
        EXPECT_EQ (fromUtf16 (wide.name), want.name);
        EXPECT_EQ (fromUtf16 (wide.vendor), "Pelmar");
        EXPECT_EQ (fromUtf16 (wide.version), "0.1.0");
        EXPECT_EQ (fromUtf16 (wide.sdkVersion), "VST 3.7.12");
        EXPECT_STREQ (wide.subCategories, want.subCategories);
        EXPECT_EQ (wide.classFlags, 0u);
        EXPECT_EQ (wide.cardinality, PClassInfo::kManyInstances);
    }

    // Released in reverse order of their queries, before LoadedModule releases the factory itself.
    factory3->release();
    factory2->release();
}

namespace
{
    const juce::File resources = juce::File (LoadedModule::bundlePath).getChildFile ("Contents/Resources");

    /** The class ID as moduleinfo.json and snapshot names write it: 32 uppercase hex digits. */
    juce::String hexClassId (const TUID cid)
    {
        // With a group size of 0 the bytes are written without separators, two lowercase digits
        // each, then uppercased: a byte 0xab becomes "AB".
        return juce::String::toHexString (cid, 16, 0).toUpperCase();
    }

    /** moduleinfo.json is JSON5, whose lists and objects may end in a comma; JUCE's JSON reader
        takes it once those commas are gone. */
    juce::var readModuleInfo()
    {
        // Drops each comma whose next non-blank character closes a list or an object: "[1, 2,\n]"
        // becomes "[1, 2\n]". If the text still fails to parse, JSON::parse gives a void var,
        // which the caller rejects with isObject.
        const auto text = resources.getChildFile ("moduleinfo.json").loadFileAsString();
        juce::String json;

        for (int i = 0; i < text.length(); ++i)
        {
            // The rest of the text after this character, with leading whitespace removed, so a
            // trailing comma is found even across newlines.
            const auto next = text.substring (i + 1).trimStart();

            if (text[i] != ',' || ! (next.startsWithChar ('}') || next.startsWithChar (']')))
                json << juce::String::charToString (text[i]);
        }

        return juce::JSON::parse (json);
    }
}

// Hosts list a plug-in from moduleinfo.json without loading its code, so it must say what the
// factory says.
TEST (Vst3Factory, BundlesAModuleInfoThatAgreesWithTheFactory)
{
    const auto info = readModuleInfo();
    ASSERT_TRUE (info.isObject()) << "no readable Contents/Resources/moduleinfo.json in the bundle";

    LoadedModule module;
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo factoryInfo {};
    ASSERT_EQ (module.factory->getFactoryInfo (&factoryInfo), kResultOk);
    // The keys contain spaces and a hyphen, spelled as moduleinfo.json writes them.
    const auto& listedFactory = info["Factory Info"];
    EXPECT_EQ (info["Name"].toString(), "Ceilora");
    EXPECT_EQ (info["Version"].toString(), "0.1.0");
    EXPECT_EQ (listedFactory["Vendor"].toString(), factoryInfo.vendor);
    EXPECT_EQ (listedFactory["URL"].toString(), factoryInfo.url);
    EXPECT_EQ (listedFactory["E-Mail"].toString(), factoryInfo.email);
    EXPECT_TRUE ((bool) listedFactory["Flags"]["Unicode"]);

    auto* factory2 = query<IPluginFactory2> (module.factory);
    ASSERT_NE (factory2, nullptr);
    const auto* listedClasses = info["Classes"].getArray();
    ASSERT_NE (listedClasses, nullptr);
    // Equal counts let listed entry i be compared with factory class i, so the file must list the
    // classes in the factory's order.
    ASSERT_EQ (listedClasses->size(), module.factory->countClasses());

    for (int32 index = 0; index < module.factory->countClasses(); ++index)
    {
        PClassInfo2 classInfo {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &classInfo), kResultOk);
        SCOPED_TRACE (classInfo.category);
        const auto& listed = listedClasses->getReference (index);

        // Both sides are uppercase hex, because hexClassId formats the factory's raw bytes the
        // same way the file writes them.
        EXPECT_EQ (listed["CID"].toString(), hexClassId (classInfo.cid));
        EXPECT_EQ (listed["Category"].toString(), classInfo.category);
        EXPECT_EQ (listed["Name"].toString(), classInfo.name);
        EXPECT_EQ (listed["Vendor"].toString(), classInfo.vendor);
        EXPECT_EQ (listed["Version"].toString(), classInfo.version);
        EXPECT_EQ (listed["SDKVersion"].toString(), classInfo.sdkVersion);
        EXPECT_EQ ((int) listed["Class Flags"], (int) classInfo.classFlags);
        EXPECT_EQ ((int) listed["Cardinality"], classInfo.cardinality);

        // The file lists subcategories as an array, and the factory gives one string; joining with
        // "|" makes ["Fx"] read "Fx" and ["Fx", "Dynamics"] read "Fx|Dynamics". A missing list
        // gives an empty string.
        juce::StringArray subCategories;

        if (const auto* listedSubCategories = listed["Sub Categories"].getArray())
            for (const auto& subCategory : *listedSubCategories)
                subCategories.add (subCategory.toString());

        EXPECT_EQ (subCategories.joinIntoString ("|"), classInfo.subCategories);
    }

    factory2->release();
}

// Plug-in browsers show these pictures, found by the audio module's class ID, before the plug-in loads.
TEST (Vst3Factory, BundlesTheEditorsSnapshotsUnderTheAudioModulesClassId)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr);
    PClassInfo audioModule {};
    // Index 0 must be the audio module, because the snapshot file names are built from its class
    // ID.
    ASSERT_EQ (module.factory->getClassInfo (0, &audioModule), kResultOk);
    ASSERT_STREQ (audioModule.category, "Audio Module Class");
    const auto classId = hexClassId (audioModule.cid);

    struct Case
    {
        const char* suffix;
        double scaleFactor;
        int width, height;
    };

    // The 2x picture is exactly twice each dimension: 690 by 525 becomes 1380 by 1050.
    const Case cases[] {
        { "_snapshot.png",      1.0, 690,  525 },
        { "_snapshot_2.0x.png", 2.0, 1380, 1050 },
    };

    // Snapshots are read from the first listed class. If the key is missing, the var is void with
    // size 0, so every case reports the snapshot as unlisted.
    const auto snapshots = readModuleInfo()["Classes"][0]["Snapshots"];
    juce::Image pictures[2];

    for (size_t index = 0; index < std::size (cases); ++index)
    {
        const auto& testCase = cases[index];
        // Relative to the bundle, which is the form compared against the listed "Path" below.
        const auto path = "Contents/Resources/Snapshots/" + classId + testCase.suffix;
        SCOPED_TRACE (path);

        pictures[index] = juce::ImageFileFormat::loadFrom (juce::File (LoadedModule::bundlePath).getChildFile (path));
        ASSERT_TRUE (pictures[index].isValid()) << "a plug-in browser would show no picture";
        EXPECT_EQ (pictures[index].getWidth(), testCase.width);
        EXPECT_EQ (pictures[index].getHeight(), testCase.height);

        auto listed = false;

        // A listing counts only if both its path and its scale factor match this case.
        for (int i = 0; i < snapshots.size(); ++i)
            listed = listed || (snapshots[i]["Path"].toString() == path && (double) snapshots[i]["Scale Factor"] == testCase.scaleFactor);

        EXPECT_TRUE (listed) << "moduleinfo.json does not list the snapshot";
    }

    // The same editor at two densities: each 2x2 block of the large picture averages to about the
    // small picture's pixel.
    const auto small = pictures[0], large = pictures[1];
    ASSERT_TRUE (small.isValid() && large.isValid());
    double totalDifference = 0.0;

    for (int y = 0; y < small.getHeight(); ++y)
    {
        for (int x = 0; x < small.getWidth(); ++x)
        {
            float brightness = 0.0f;

            // Averages the four large pixels that cover the same spot, weighting each by a
            // quarter: small pixel (10, 5) is compared with large pixels x 20–21, y 10–11.
            for (const auto& [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
                brightness += large.getPixelAt (2 * x + dx, 2 * y + dy).getPerceivedBrightness() / 4.0f;

            totalDifference += std::abs (brightness - small.getPixelAt (x, y).getPerceivedBrightness());
        }
    }

    // The mean absolute brightness difference per small pixel, with brightness from 0 to 1. Over
    // 690 × 525 = 362250 pixels, the total must stay below about 10867.5.
    EXPECT_LT (totalDifference / (small.getWidth() * small.getHeight()), 0.03) << "the two snapshots show different pictures";
}

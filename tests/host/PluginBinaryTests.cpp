// The plug-in binaries as a host's loader sees them: the format's entry points and nothing of the
// libraries compiled into them. The shared code hosts LV2 for the tests and tools with its own
// copy of lilv, which LV2 hosts also use; a plug-in exporting it could stand in for theirs.

#include "BundleHost.h"

#include <dlfcn.h>

namespace
{
    struct Binary
    {
        const char* format;
        juce::File file;
        std::vector<const char*> entryPoints;
    };

    const Binary binaries[] {
        { "VST3", BundleHost::vst3Bundle.getChildFile ("Contents/x86_64-linux/Ceilora.so"), { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { "LV2", BundleHost::lv2Bundle.getChildFile ("libCeilora.so"), { "lv2_descriptor", "lv2ui_descriptor" } },
    };

    void PrintTo (const Binary& binary, std::ostream* stream)  { *stream << binary.file.getFullPathName(); }

    std::string formatOf (const testing::TestParamInfo<Binary>& info)
    {
        return info.param.format;
    }

    class PluginBinary : public testing::TestWithParam<Binary>
    {
    };
}

TEST_P (PluginBinary, ExportsTheFormatsEntryPointsAndNoLibraryItHolds)
{
    const auto& binary = GetParam();
    auto* handle = dlopen (binary.file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    for (const auto* entryPoint : binary.entryPoints)
        EXPECT_NE (dlsym (handle, entryPoint), nullptr) << "a host finds no " << entryPoint;

    for (const auto* librarySymbol : { "lilv_world_new", "lilv_plugin_get_uri", "serd_reader_new", "sord_new", "sratom_new", "zix_tree_new" })
        EXPECT_EQ (dlsym (handle, librarySymbol), nullptr) << librarySymbol << " is exported";

    dlclose (handle);
}

INSTANTIATE_TEST_SUITE_P (EveryFormat, PluginBinary, testing::ValuesIn (binaries), formatOf);

#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <map>
#include <string>

/**
    One instance of the built Ceilora.lv2, made straight from its library with the features an LV2
    host must offer (a URID map, bounded block lengths and the largest block), and nothing that the
    host's own machinery would add to the process.
*/
class Lv2ModuleInstance
{
public:
    Lv2ModuleInstance (const std::string& bundlePath, double sampleRate, int32_t maxBlockLength)
        : blockLength (maxBlockLength)
    {
        library = dlopen ((bundlePath + "/libCeilora.so").c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);

        if (auto getDescriptor = (DescriptorFunction) dlsym (library, "lv2_descriptor"))
            descriptor = getDescriptor (0);

        if (descriptor == nullptr)
            return;

        const LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (blockLength), map (LV2_ATOM__Int), &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
        const LV2_Feature* const features[] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

        handle = descriptor->instantiate (descriptor, sampleRate, (bundlePath + "/").c_str(), features);
    }

    ~Lv2ModuleInstance()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);

        if (library != nullptr)
            dlclose (library);
    }

    bool isValid() const noexcept  { return handle != nullptr; }

private:
    LV2_URID map (const char* uri)
    {
        return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second;
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri)
    {
        return static_cast<Lv2ModuleInstance*> (self)->map (uri);
    }

    int32_t blockLength;
    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map uridMap { this, mapUri };
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
};

#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

/**
    One instance of the built Ceilora.lv2, made straight from its library with the features an LV2
    host must offer (a URID map, bounded block lengths and the largest block, and a log), and
    nothing that the host's own machinery would add to the process. The block lengths go in the
    layout a host chooses: a 4-byte atom:Int, an atom:Int the width of a size_t (as some hosts pass
    them), or an atom:Long. Ports are connected by the caller, and those it leaves alone stay
    unconnected, as a host that connects only audio and control ports leaves them.
*/
class Lv2ModuleInstance
{
public:
    enum class BlockLengthType
    {
        int32,
        sizeT,
        int64Long,
        none
    };

    Lv2ModuleInstance (const std::string& bundlePath, double sampleRate, int32_t maxBlockLength,
                       BlockLengthType blockLengthType = BlockLengthType::int32)
        : blockLength32 (maxBlockLength),
          blockLength64 (maxBlockLength),
          floatSampleRate ((float) sampleRate)
    {
        library = dlopen ((bundlePath + "/libCeilora.so").c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return;

        using DescriptorFunction = const LV2_Descriptor* (*) (uint32_t);

        if (auto getDescriptor = (DescriptorFunction) dlsym (library, "lv2_descriptor"))
            descriptor = getDescriptor (0);

        if (descriptor == nullptr)
            return;

        const auto intType = map (LV2_ATOM__Int);
        const auto longType = map (LV2_ATOM__Long);
        const auto blockLengthOption = [&] (const char* key) -> LV2_Options_Option
        {
            switch (blockLengthType)
            {
                case BlockLengthType::int32:     return { LV2_OPTIONS_INSTANCE, 0, map (key), sizeof (blockLength32), intType, &blockLength32 };
                case BlockLengthType::sizeT:     return { LV2_OPTIONS_INSTANCE, 0, map (key), sizeof (blockLength64), intType, &blockLength64 };
                case BlockLengthType::int64Long: return { LV2_OPTIONS_INSTANCE, 0, map (key), sizeof (blockLength64), longType, &blockLength64 };
                case BlockLengthType::none:      break;
            }

            return { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (floatSampleRate), map (LV2_ATOM__Float), &floatSampleRate };
        };

        const LV2_Options_Option options[] {
            blockLengthOption (LV2_BUF_SIZE__minBlockLength),
            blockLengthOption (LV2_BUF_SIZE__maxBlockLength),
            blockLengthOption (LV2_BUF_SIZE__nominalBlockLength),
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (floatSampleRate), map (LV2_ATOM__Float), &floatSampleRate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
        const LV2_Feature logFeature { LV2_LOG__log, &log };
        const LV2_Feature* const features[] { &mapFeature, &boundedFeature, &optionsFeature, &logFeature, nullptr };

        handle = descriptor->instantiate (descriptor, sampleRate, (bundlePath + "/").c_str(), features);
    }

    ~Lv2ModuleInstance()
    {
        if (handle != nullptr)
        {
            if (isActive)
                descriptor->deactivate (handle);

            descriptor->cleanup (handle);
        }

        if (library != nullptr)
            dlclose (library);
    }

    bool isValid() const noexcept  { return handle != nullptr; }

    /** What the plug-in wrote to the host's log, one message after another. */
    const std::string& getLoggedMessages() const noexcept  { return loggedMessages; }

    void connectPort (uint32_t index, void* data)  { descriptor->connect_port (handle, index, data); }

    void run (uint32_t numSamples)
    {
        if (! isActive)
        {
            descriptor->activate (handle);
            isActive = true;
        }

        descriptor->run (handle, numSamples);
    }

    LV2_URID map (const char* uri)
    {
        return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second;
    }

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle self, const char* uri)
    {
        return static_cast<Lv2ModuleInstance*> (self)->map (uri);
    }

    static int logVprintf (LV2_Log_Handle self, LV2_URID, const char* format, va_list arguments)
    {
        char text[1024];
        const auto length = std::vsnprintf (text, sizeof (text), format, arguments);
        static_cast<Lv2ModuleInstance*> (self)->loggedMessages += text;
        return length;
    }

    static int logPrintf (LV2_Log_Handle self, LV2_URID type, const char* format, ...)
    {
        va_list arguments;
        va_start (arguments, format);
        const auto length = logVprintf (self, type, format, arguments);
        va_end (arguments);
        return length;
    }

    int32_t blockLength32;
    int64_t blockLength64;
    float floatSampleRate;
    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map uridMap { this, mapUri };
    LV2_Log_Log log { this, logPrintf, logVprintf };
    std::string loggedMessages;
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    bool isActive = false;
};

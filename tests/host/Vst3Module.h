#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

/** The built Ceilora.vst3's module, opened with dlopen and entered as a host enters it. */
class LoadedModule
{
public:
    static inline const std::string bundlePath = CEILORA_VST3_BUNDLE;
    static inline const std::string modulePath = bundlePath + "/Contents/x86_64-linux/Ceilora.so";

    LoadedModule()
    {
        handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using ModuleEntryFunction = bool (*) (void*);
        auto moduleEntry = (ModuleEntryFunction) dlsym (handle, "ModuleEntry");
        entered = moduleEntry != nullptr && moduleEntry (handle);

        if (auto getFactory = (GetFactoryProc) dlsym (handle, "GetPluginFactory"))
            factory = getFactory();
    }

    ~LoadedModule()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            using ModuleExitFunction = bool (*)();

            if (auto moduleExit = (ModuleExitFunction) dlsym (handle, "ModuleExit"))
                moduleExit();

            dlclose (handle);
        }
    }

    /** A new audio component, made as by a host that gives the plug-in its run loop only through
        an open editor's frame, as VST3 hosts usually do; the caller releases it. */
    Steinberg::Vst::IComponent* createAudioComponent() const
    {
        using namespace Steinberg;

        for (int32 index = 0; factory != nullptr && index < factory->countClasses(); ++index)
        {
            PClassInfo info {};

            if (factory->getClassInfo (index, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* component = nullptr;
                factory->createInstance (info.cid, Vst::IComponent::iid, &component);
                return static_cast<Vst::IComponent*> (component);
            }
        }

        return nullptr;
    }

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
};

// A plug-in whose editor is closed gets no time from the host's event loop: its own message thread
// delivers its timers and messages, and must sleep in between instead of polling.

#include "BundleHost.h"
#include "IdleThreads.h"
#include "Lv2Module.h"
#include "Vst3Module.h"

TEST (IdleMessageThread, SleepsInAVst3HostUntilTheEditorOpens)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr) << dlerror();

    const auto threadsBeforeLoading = ThreadActivity::threadIds();
    auto* component = module.createAudioComponent();
    ASSERT_NE (component, nullptr);

    expectThreadsAsleep (ThreadActivity::threadsAddedSince (threadsBeforeLoading), "the plug-in's threads");
    component->release();
}

// Made without JUCE's LV2 hosting, whose own worker thread polls every millisecond.
TEST (IdleMessageThread, SleepsInAnLv2Host)
{
    const auto threadsBeforeLoading = ThreadActivity::threadIds();
    Lv2ModuleInstance instance (BundleHost::lv2Bundle.getFullPathName().toStdString(), 48000.0, 256);
    ASSERT_TRUE (instance.isValid()) << "the plug-in refused to be instantiated";

    expectThreadsAsleep (ThreadActivity::threadsAddedSince (threadsBeforeLoading), "the plug-in's threads");
}

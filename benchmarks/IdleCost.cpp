// What Ceilora costs a host while nobody looks at it: the process makes 1 and then 8 instances of
// each built bundle straight from its module, as hosts do, with their editors closed, and counts
// all its threads' wake-ups and CPU time while its own thread sleeps. Run by scripts/bench.sh under
// xvfb-run, as on a desktop whose X connection the plug-in's message thread also listens to.

#include "ThreadActivity.h"
#include "host/Lv2Module.h"
#include "host/Vst3Module.h"

#include <iomanip>
#include <iostream>

namespace
{
    constexpr int measuredMilliseconds = 5000;

    /** Makes the instances, lets their start-up timers and messages run out, and prints what the
        idle process then costs. */
    template <typename MakeInstance>
    void measure (const std::string& bundleName, int count, MakeInstance&& makeInstance)
    {
        std::vector<decltype (makeInstance())> instances;

        for (int i = 0; i < count; ++i)
            instances.push_back (makeInstance());

        juce::Thread::sleep (1000);
        const auto activity = ThreadActivity::measureWhileAsleep (ThreadActivity::threadIds(), measuredMilliseconds);
        const auto seconds = measuredMilliseconds * 0.001;

        std::cout << "  " << std::setw (12) << std::left << bundleName << std::right << std::setw (2) << count
                  << (count == 1 ? " instance:  " : " instances: ") << std::fixed
                  << std::setprecision (2) << std::setw (5) << activity.cpuSeconds / seconds * 100.0 << " % of one core, "
                  << std::setprecision (0) << std::setw (5) << (double) activity.wakeUps / seconds << " wake-ups per second"
                  << std::endl;
    }
}

int main()
{
    std::cout << "Idle host process, editors closed, " << measuredMilliseconds / 1000 << " s each:" << std::endl;

    const LoadedModule vst3Module;

    if (vst3Module.factory == nullptr)
    {
        std::cerr << "cannot load " << LoadedModule::modulePath << std::endl;
        return 1;
    }

    const auto releaseComponent = [] (Steinberg::Vst::IComponent* component) { component->release(); };
    using Component = std::unique_ptr<Steinberg::Vst::IComponent, decltype (releaseComponent)>;

    for (const auto count : { 1, 8 })
        measure ("Ceilora.vst3", count, [&] { return Component (vst3Module.createAudioComponent(), releaseComponent); });

    for (const auto count : { 1, 8 })
        measure ("Ceilora.lv2", count, [] { return std::make_unique<Lv2ModuleInstance> (CEILORA_LV2_BUNDLE, 48000.0, 256); });

    return 0;
}

#include "FuzzTargets.h"
#include "ReusedInstances.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

// One libFuzzer executable per target; CEILORA_FUZZ_TARGET names which.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();

    // A first run creates the framework's singletons. Shutting it down from a handler registered
    // after them runs before their own destructors, as a scoped initialiser in main would.
    FuzzTargets::CEILORA_FUZZ_TARGET (nullptr, 0);
    std::atexit ([]
    {
        ReusedInstances::release();
        juce::shutdownJuce_GUI();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (const auto failure = FuzzTargets::CEILORA_FUZZ_TARGET (data, size); ! failure.empty())
    {
        std::fprintf (stderr, "%s\n", failure.c_str());
        std::abort();
    }

    return 0;
}

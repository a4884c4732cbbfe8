/*
 * Keeps two lazily made processors and the state the first one saved while new. Handing out a slot
 * either makes its instance or restores that saved state into the existing one.
 */
#include "ReusedInstances.h"

#include <array>
#include <memory>

namespace
{
    std::array<std::unique_ptr<CeiloraAudioProcessor>, 2> instances;
    juce::MemoryBlock newInstanceState;
}

CeiloraAudioProcessor& ReusedInstances::fresh (int slot)
{
    // at() throws for any slot other than 0 or 1.
    auto& instance = instances.at ((size_t) slot);

    if (instance == nullptr)
    {
        instance = std::make_unique<CeiloraAudioProcessor>();

        if (newInstanceState.isEmpty())
            instance->getStateInformation (newInstanceState);
    }
    else
    {
        instance->setStateInformation (newInstanceState.getData(), (int) newInstanceState.getSize());
    }

    return *instance;
}

void ReusedInstances::release()
{
    for (auto& instance : instances)
        instance.reset();
}

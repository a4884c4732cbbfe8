/*
 * Restores arbitrary bytes as saved state into a reused instance. It then checks that every
 * parameter and the current program stayed in range, and that the state saved from it comes back
 * unchanged after a second restore and save. The second round uses the other slot, so it shows
 * that the saved bytes alone carry the whole state.
 */
#include "FuzzTargets.h"

#include "ReusedInstances.h"

#include <cmath>

namespace
{
    juce::MemoryBlock saveState (CeiloraAudioProcessor& processor)
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    std::string outOfRangeParameter (CeiloraAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto normalised = parameter->getValue();

            // A parameter without a range fails too, since its plain value cannot be checked.
            if (ranged == nullptr || ! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
                return "parameter " + parameter->getName (64).toStdString() + " left its range: " + std::to_string (normalised);

            const auto& range = ranged->getNormalisableRange();
            const auto plain = ranged->convertFrom0to1 (normalised);

            // Negated as a whole so that a NaN plain value, which compares false both ways, fails.
            if (! (plain >= range.start && plain <= range.end))
                return "parameter " + ranged->getParameterID().toStdString() + " reads " + std::to_string (plain);
        }

        // Valid programs run from 0 to getNumPrograms() - 1.
        if (! juce::isPositiveAndBelow (processor.getCurrentProgram(), processor.getNumPrograms()))
            return "the current program became " + std::to_string (processor.getCurrentProgram());

        return {};
    }
}

std::string FuzzTargets::savedState (const std::uint8_t* data, std::size_t size)
{
    auto& restored = ReusedInstances::fresh (0);
    restored.setStateInformation (data, (int) size);

    if (const auto failure = outOfRangeParameter (restored); ! failure.empty())
        return failure;

    // Whatever was restored, saving it again and reopening that is lossless.
    const auto firstSave = saveState (restored);

    auto& reopened = ReusedInstances::fresh (1);
    reopened.setStateInformation (firstSave.getData(), (int) firstSave.getSize());

    if (saveState (reopened) != firstSave)
        return "saving the restored state, restoring that and saving again gave other bytes";

    return {};
}

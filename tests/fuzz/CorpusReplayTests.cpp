/*
 * Replays each fuzz target's committed corpus as a parameterised test, asserting that every input
 * file gives an empty failure string. The table pairs a readable name, used for the test's name
 * and by PrintTo, with a corpus folder and the target function. A second test checks that
 * ReusedInstances::fresh undoes whatever a previous input changed.
 */
#include "FuzzTargets.h"
#include "ReusedInstances.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
    struct FuzzTarget
    {
        const char* name;
        const char* corpus;  // the folder of its inputs
        FuzzTargets::Target run;
    };

    constexpr FuzzTarget targets[] { { "SavedState", "saved-state", FuzzTargets::savedState },
                                     { "AudioPath", "audio-path", FuzzTargets::audioPath },
                                     { "CommandLine", "command-line", FuzzTargets::commandLine },
                                     { "InputFile", "input-file", FuzzTargets::inputFile } };

    void PrintTo (const FuzzTarget& target, std::ostream* stream)  { *stream << target.name; }

    class CorpusReplay : public testing::TestWithParam<FuzzTarget>
    {
    protected:
        // Deletes the reused instances after each target's run, so none outlives its test.
        void TearDown() override  { ReusedInstances::release(); }
    };
}

// Every committed input, the regression inputs of past findings among them, through its target.
TEST_P (CorpusReplay, EveryCommittedInputKeepsItsTargetsProperties)
{
    const auto folder = juce::File (CEILORA_FUZZ_CORPUS).getChildFile (GetParam().corpus);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    // Sorted so the inputs run, and their failures are reported, in the same order every time.
    files.sort();

    ASSERT_FALSE (files.isEmpty()) << "no corpus in " << folder.getFullPathName();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // An empty string is the target's pass; any other text is its own description of the
        // failure.
        EXPECT_EQ (GetParam().run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), "");
    }
}

INSTANTIATE_TEST_SUITE_P (FuzzTargets, CorpusReplay, testing::ValuesIn (targets),
                          [] (const auto& info) { return std::string (info.param.name); });

// The targets reuse one instance for every input: a run that leaves anything behind would make
// the next input's result depend on the one before it.
TEST (ReusedInstances, ComeBackAsANewInstanceWouldBe)
{
    juce::MemoryBlock newState;
    // A temporary, freshly made processor gives the bytes that a new instance saves.
    CeiloraAudioProcessor().getStateInformation (newState);

    auto& reused = ReusedInstances::fresh (0);
    reused.setCurrentProgram (3);

    for (auto* parameter : reused.getParameters())
        parameter->setValueNotifyingHost (0.9f);

    juce::MemoryBlock changed, afterReset;
    reused.getStateInformation (changed);
    // If these settings left the state unchanged, the comparison below would prove nothing.
    ASSERT_NE (changed, newState);

    ReusedInstances::fresh (0).getStateInformation (afterReset);
    EXPECT_EQ (afterReset, newState);
    // reused and the second fresh (0) are the same slot-0 object, so this reads the reset program.
    EXPECT_EQ (reused.getCurrentProgram(), 0);
    ReusedInstances::release();
}

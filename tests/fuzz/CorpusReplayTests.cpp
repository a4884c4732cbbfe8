#include "FuzzTargets.h"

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

    class CorpusReplay : public testing::TestWithParam<FuzzTarget> {};
}

// Every committed input, the regression inputs of past findings among them, through its target.
TEST_P (CorpusReplay, EveryCommittedInputKeepsItsTargetsProperties)
{
    const auto folder = juce::File (CEILORA_FUZZ_CORPUS).getChildFile (GetParam().corpus);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();

    ASSERT_FALSE (files.isEmpty()) << "no corpus in " << folder.getFullPathName();

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        EXPECT_EQ (GetParam().run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()), "");
    }
}

INSTANTIATE_TEST_SUITE_P (FuzzTargets, CorpusReplay, testing::ValuesIn (targets),
                          [] (const auto& info) { return std::string (info.param.name); });

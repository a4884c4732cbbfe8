#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/**
    The fuzz targets' bodies. Each decodes arbitrary bytes into one kind of hostile input, feeds it
    to our code and checks the properties that must hold for every input. They return what went
    wrong, or an empty string; a crash or a sanitizer's report is a failure too. The libFuzzer
    entries and the corpus replay in the test suite both call these.
*/
namespace FuzzTargets
{
    using Target = std::string (*) (const std::uint8_t* data, std::size_t size);

    /** Arbitrary bytes as a saved project's state. */
    std::string savedState (const std::uint8_t* data, std::size_t size);

    /** A sample rate, block sizes, automation, program changes and samples of any value. */
    std::string audioPath (const std::uint8_t* data, std::size_t size);

    /** An argument list for ceilora-render. */
    std::string commandLine (const std::uint8_t* data, std::size_t size);

    /** A WAV, AIFF or FLAC file's bytes, read as ceilora-render reads its input. */
    std::string inputFile (const std::uint8_t* data, std::size_t size);
}

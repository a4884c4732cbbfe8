/*
 * Turns fuzz bytes into an argument list, drawn partly from known option words and partly from raw
 * bytes, and runs it through reading the raw arguments, then parsing them into render options. A
 * failure at either stage must carry a non-empty message with no control characters. Arguments
 * accepted by reading must re-encode to exactly the bytes given. Options accepted by parsing must
 * hold a usable block size, bit depth, settings and output file.
 */
#include "FuzzBytes.h"
#include "FuzzTargets.h"

#include "CommandLine.h"

#include <array>
#include <string>
#include <vector>

namespace
{
    // The words the parser knows, so that the fuzzer reaches every option's value handling early.
    constexpr std::array<const char*, 14> knownWords { "--preset", "--set", "--block-size", "--bits", "--plot", "--plugin",
                                                       "--help", "-h", "--list", "threshold=-3", "bypass=on", "65536",
                                                       "in.wav", "Brick Wall" };

    // The bytes main() would receive, any of them, invalid UTF-8 included.
    std::vector<std::string> decodeArguments (FuzzBytes& input)
    {
        std::vector<std::string> arguments { "ceilora-render" };

        while (! input.empty())
        {
            const auto choice = input.byte();
            // Bytes 0 to 13 pick a known word. Any other reads a length byte and up to 64 bytes;
            // building the string from c_str ends it at the first zero byte, as an argv entry
            // would end.
            arguments.push_back (choice < knownWords.size() ? knownWords[choice] : input.text (64).c_str());
        }

        return arguments;
    }

    std::string oneLineProblem (const juce::String& message)
    {
        if (message.trim().isEmpty())
            return "a failure without a reason";

        for (const auto character : message)
            if (character < 0x20 || character == 0x7f)
                return "a failure reported with a control character (not one line): " + message.toStdString();

        // Empty means the message is a usable one-line reason.
        return {};
    }
}

std::string FuzzTargets::commandLine (const std::uint8_t* data, std::size_t size)
{
    FuzzBytes input (data, size);
    const auto bytes = decodeArguments (input);
    std::vector<const char*> argv;

    for (const auto& argument : bytes)
        argv.push_back (argument.c_str());

    juce::StringArray arguments;

    // argv[0] is the program name and arguments gets the rest, so arguments[i] pairs with bytes[i
    // + 1] below.
    if (const auto read = CommandLine::readArguments ((int) argv.size(), argv.data(), arguments); read.failed())
        return oneLineProblem (read.getErrorMessage());

    // What was accepted is the text that was typed: decoded and encoded again, the same bytes.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto utf32 = arguments[i].toUTF32();

        if (juce::String (utf32).toStdString() != bytes[(size_t) i + 1])
            return "argument " + std::to_string (i + 1) + " was accepted but is not the UTF-8 text it was given as";
    }

    RenderOptions options;

    if (const auto parsed = CommandLine::parse (arguments, options); parsed.failed())
        return oneLineProblem (parsed.getErrorMessage());

    // Reached only by parsed options: each field must be within what a render can use.
    if (options.blockSize < 1 || options.blockSize > 65536)
        return "accepted a block size of " + std::to_string (options.blockSize);

    if (options.bitsPerSample != 0 && options.bitsPerSample != 16 && options.bitsPerSample != 24 && options.bitsPerSample != 32)
        return "accepted " + std::to_string (options.bitsPerSample) + " bits per sample";

    for (const auto& setting : options.settings)
        if (setting.id.isEmpty() || setting.value.isEmpty())
            return "accepted a --set without an ID or a value";

    // A default juce::File has an empty path, so this catches options left without an output.
    if (options.output == juce::File())
        return "accepted arguments that name no output file";

    return {};
}

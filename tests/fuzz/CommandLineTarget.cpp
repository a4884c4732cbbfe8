#include "FuzzBytes.h"
#include "FuzzTargets.h"

#include "CommandLine.h"

#include <array>

namespace
{
    // The words the parser knows, so that the fuzzer reaches every option's value handling early.
    constexpr std::array<const char*, 14> knownWords { "--preset", "--set", "--block-size", "--bits", "--plot", "--plugin",
                                                       "--help", "-h", "--list", "threshold=-3", "bypass=on", "65536",
                                                       "in.wav", "Brick Wall" };

    juce::StringArray decodeArguments (FuzzBytes& input)
    {
        juce::StringArray arguments;

        while (! input.empty())
        {
            const auto choice = input.byte();

            if (choice < knownWords.size())
                arguments.add (knownWords[choice]);
            else
                arguments.add (juce::String::fromUTF8 (input.text (64).c_str()));
        }

        return arguments;
    }
}

std::string FuzzTargets::commandLine (const std::uint8_t* data, std::size_t size)
{
    FuzzBytes input (data, size);
    const auto arguments = decodeArguments (input);

    RenderOptions options;
    const auto result = CommandLine::parse (arguments, options);

    if (result.failed())
    {
        const auto message = result.getErrorMessage();

        if (message.trim().isEmpty())
            return "a failure without a reason";

        for (const auto character : message)
            if (character < 0x20 || character == 0x7f)
                return "a failure reported with a control character (not one line): " + message.toStdString();

        return {};
    }

    if (options.blockSize < 1 || options.blockSize > 65536)
        return "accepted a block size of " + std::to_string (options.blockSize);

    if (options.bitsPerSample != 0 && options.bitsPerSample != 16 && options.bitsPerSample != 24 && options.bitsPerSample != 32)
        return "accepted " + std::to_string (options.bitsPerSample) + " bits per sample";

    for (const auto& setting : options.settings)
        if (setting.id.isEmpty() || setting.value.isEmpty())
            return "accepted a --set without an ID or a value";

    if (options.output == juce::File())
        return "accepted arguments that name no output file";

    return {};
}

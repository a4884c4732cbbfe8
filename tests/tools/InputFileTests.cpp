#include "InputFile.h"

#include <gtest/gtest.h>

namespace
{
    /** A PCM WAV file's bytes: the header as given, then the data. */
    juce::MemoryBlock wavFile (int numChannelsField, int sampleRate, int bitsPerSample, int numDataBytes)
    {
        juce::MemoryOutputStream out;
        const auto blockAlign = (numChannelsField & 0xffff) * bitsPerSample / 8;
        out.write ("RIFF", 4);
        out.writeInt (36 + numDataBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) numChannelsField);
        out.writeInt (sampleRate);
        // The byte rate is a 32-bit field: a damaged header's channel count makes it wrap.
        out.writeInt ((int) ((juce::uint32) sampleRate * (juce::uint32) blockAlign));
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bitsPerSample);
        out.write ("data", 4);
        out.writeInt (numDataBytes);

        for (int i = 0; i < numDataBytes; ++i)
            out.writeByte ((char) (i * 37));

        return out.getMemoryBlock();
    }
}

// A header no file could honestly hold must end in one line saying so, not in a render of
// garbage or an allocation for billions of channels; a depth carried in a wider container reads.
TEST (InputFile, RefusesHeadersTheReaderWouldMisread)
{
    struct Case
    {
        const char* description;
        juce::MemoryBlock bytes;
        const char* expectedReason;  // null: the file opens
    };

    const Case cases[] {
        { "16-bit stereo", wavFile (2, 44100, 16, 400), nullptr },
        { "12-bit samples, stored in 16-bit words", wavFile (2, 44100, 12, 400), nullptr },
        { "a channel count of 0xff00, read as billions", wavFile (0xff00, 44100, 16, 64), "it is damaged" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const juce::TemporaryFile file (".wav");
        ASSERT_TRUE (file.getFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        std::unique_ptr<juce::AudioFormatReader> reader;
        const auto result = InputFile::open (file.getFile(), reader);

        if (c.expectedReason == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            continue;
        }

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.expectedReason)) << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n"));
    }
}

#include "InputFile.h"

#include <gtest/gtest.h>

namespace
{
    /** A RIFF WAVE file's bytes: the given format chunk, then a data chunk whose size field says
        declaredDataBytes and that holds numDataBytes. */
    juce::MemoryBlock riffFile (const juce::MemoryBlock& formatChunk, int numDataBytes, int declaredDataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (4 + 8 + (int) formatChunk.getSize() + 8 + numDataBytes);
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        out.writeInt ((int) formatChunk.getSize());
        out << formatChunk;
        out.write ("data", 4);
        out.writeInt (declaredDataBytes);

        for (int i = 0; i < numDataBytes; ++i)
            out.writeByte ((char) (i * 37));

        return out.getMemoryBlock();
    }

    /** A format chunk for PCM (tag 1), floating point (3) or any other tag. */
    juce::MemoryBlock formatChunk (int tag, int numChannelsField, int sampleRate, int bitsPerSample)
    {
        juce::MemoryOutputStream out;
        const auto blockAlign = (numChannelsField & 0xffff) * ((bitsPerSample + 7) / 8);
        out.writeShort ((short) tag);
        out.writeShort ((short) numChannelsField);
        out.writeInt (sampleRate);
        // The byte rate is a 32-bit field: a damaged header's channel count makes it wrap.
        out.writeInt ((int) ((juce::uint32) sampleRate * (juce::uint32) blockAlign));
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bitsPerSample);
        return out.getMemoryBlock();
    }

    /** WAVE_FORMAT_EXTENSIBLE with the given speaker mask and 16-bit PCM. */
    juce::MemoryBlock extensibleChunk (int numChannels, juce::uint32 channelMask)
    {
        juce::MemoryOutputStream out;
        out << formatChunk (0xfffe, numChannels, 48000, 16);
        out.writeShort (22);
        out.writeShort (16);
        out.writeInt ((int) channelMask);
        const juce::uint8 pcm[] { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write (pcm, sizeof (pcm));
        return out.getMemoryBlock();
    }

    juce::MemoryBlock wavFile (int numChannelsField, int sampleRate, int bitsPerSample, int numDataBytes)
    {
        return riffFile (formatChunk (1, numChannelsField, sampleRate, bitsPerSample), numDataBytes, numDataBytes);
    }

    /** An AIFF file of 16-bit samples at 44.1 kHz whose header declares the given frame count. */
    juce::MemoryBlock aiffFile (int numChannels, int declaredFrames, int numDataBytes)
    {
        juce::MemoryOutputStream out;
        out.write ("FORM", 4);
        out.writeIntBigEndian (4 + 26 + 16 + numDataBytes);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) numChannels);
        out.writeIntBigEndian (declaredFrames);
        out.writeShortBigEndian (16);
        const juce::uint8 rate44100[] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, sizeof (rate44100));
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + numDataBytes);
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);

        for (int i = 0; i < numDataBytes; ++i)
            out.writeByte ((char) (i * 37));

        return out.getMemoryBlock();
    }

    void writeBigEndian (juce::uint8* destination, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            destination[i] = (juce::uint8) (value >> (24 - 8 * i));
    }

    juce::MemoryBlock withByte (juce::MemoryBlock bytes, size_t index, juce::uint8 value)
    {
        bytes[index] = (char) value;
        return bytes;
    }

    juce::MemoryBlock fromBase64 (const char* text)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
        return out.getMemoryBlock();
    }

    /** The bytes in a file of the given extension, opened as ceilora-render opens its input. */
    struct OpenedBytes
    {
        OpenedBytes (const juce::MemoryBlock& bytes, const char* extension)
            : file (extension)
        {
            EXPECT_TRUE (file.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
            result = InputFile::open (file.getFile(), reader);
        }

        juce::TemporaryFile file;
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::Result result = juce::Result::ok();
    };

    void expectOneLineFailure (const juce::Result& result, const char* expectedReason)
    {
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (expectedReason)) << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().containsAnyOf ("\r\n"));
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
        const char* extension;
        const char* expectedReason;  // null: the file opens
    };

    // A damaged WAVE_FORMAT_EXTENSIBLE header that sent the framework's reader to build a channel
    // layout from a mask no file holds (undefined behaviour); the fuzzer's input less its first byte,
    // which picks the extension.
    const auto fuzzedExtensible = fromBase64 ("UklGRsQAAABXQVZFZm10IPD////+//8JLkSsAACxAAIEEAAQAAAAdAAAAAAAAAAAAFcAV0FWRWZtdCAQAAAA"
                                              "AQAA/y5ErAAAsQACBBAAEAAAAAB0AAAAAAAAAABXAABiAGIAAAAAAE3/YHKXvOEGEA==");

    const Case cases[] {
        { "16-bit stereo", wavFile (2, 44100, 16, 400), ".wav", nullptr },
        { "12-bit samples, stored in 16-bit words", wavFile (2, 44100, 12, 400), ".wav", nullptr },
        { "40-bit samples", wavFile (2, 44100, 40, 400), ".wav", "its samples have 40 bits" },
        { "a channel count of 0xff00, read as billions", wavFile (0xff00, 44100, 16, 64), ".wav", "it is damaged" },
        { "extensible 5.1, each channel named", riffFile (extensibleChunk (6, 0x3f), 1200, 1200), ".wav", nullptr },
        { "extensible stereo, a speaker bit no file has", riffFile (extensibleChunk (2, 0x40003), 400, 400), ".wav",
          "its channel mask 0x40003 names speakers no WAV file has" },
        { "extensible stereo, three speakers named", riffFile (extensibleChunk (2, 0x7), 400, 400), ".wav",
          "its channel mask names 3 speakers for 2 channels" },
        { "the fuzzer's extensible header", fuzzedExtensible, ".wav", "it is damaged" },
        { "an ADPCM format tag", riffFile (formatChunk (2, 2, 44100, 16), 400, 400), ".wav", "neither PCM nor floating point" },
        { "frames that do not hold the channels", riffFile (withByte (formatChunk (1, 2, 44100, 16), 12, 3), 400, 400), ".wav",
          "its frames of 3 bytes do not hold 2 samples of 16 bits" },
        { "a data chunk claiming more than the file holds", riffFile (formatChunk (1, 2, 44100, 16), 400, 800), ".wav",
          "it is truncated (its header promises 200 samples, the file holds 100)" },
        { "a data chunk whose size overflows", riffFile (formatChunk (1, 2, 44100, 16), 400, -8), ".wav", "it is truncated" },
        { "AIFF, 16-bit stereo", aiffFile (2, 100, 400), ".aiff", nullptr },
        { "AIFF promising more frames than it holds", aiffFile (2, 200, 400), ".aiff",
          "it is truncated (its header promises 200 samples, the file holds 100)" },
        { "AIFF with no channels", aiffFile (0, 100, 400), ".aiff", "it is damaged" },
        { "neither WAV, AIFF nor FLAC, left to the library", juce::MemoryBlock ("OggS and then some more bytes", 29), ".wav",
          "it is damaged (" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const OpenedBytes opened (c.bytes, c.extension);

        if (c.expectedReason == nullptr)
            EXPECT_TRUE (opened.result.wasOk()) << opened.result.getErrorMessage();
        else
            expectOneLineFailure (opened.result, c.expectedReason);
    }
}

// A FLAC file written here, then damaged as storage and copying damage files; the reader pads or
// skips what it cannot decode, so each must be refused rather than rendered as if whole.
TEST (InputFile, RefusesADamagedFlacFileAndReadsAWholeOneUnchanged)
{
    constexpr int numSamples = 9000;
    juce::AudioBuffer<float> audio (2, numSamples);
    juce::Random random (23);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (channel, i, (float) (random.nextInt ({ -20000, 20000 }) / 32768.0));

    juce::MemoryBlock whole;
    {
        auto* stream = new juce::MemoryOutputStream (whole, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (stream, 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, numSamples));
    }

    // STREAMINFO follows "fLaC" and its block header: the length at its bytes 13 to 17, the MD5 after.
    constexpr size_t streamInfo = 8;
    ASSERT_EQ (juce::ByteOrder::bigEndianInt (static_cast<const char*> (whole.getData()) + streamInfo + 14), (juce::uint32) numSamples);

    const auto damagedCopy = [&whole] (auto damage) { auto copy = whole; damage (static_cast<juce::uint8*> (copy.getData()), copy.getSize()); return copy; };

    struct Case
    {
        const char* description;
        juce::MemoryBlock bytes;
        const char* expectedReason;  // null: the file opens
    };

    const Case cases[] {
        { "whole", whole, nullptr },
        { "cut at 60 % of its length", juce::MemoryBlock (whole.getData(), whole.getSize() * 6 / 10),
          "it is truncated (its header promises 9000 samples, the file holds " },
        { "one bit flipped in the middle", damagedCopy ([] (juce::uint8* bytes, size_t size) { bytes[size / 2] ^= 0x10; }),
          "it is damaged (a frame " },
        { "its length stated as twice the real one", damagedCopy ([] (juce::uint8* bytes, size_t)
          { writeBigEndian (bytes + streamInfo + 14, 2 * numSamples); }),
          "it is truncated (its header promises 18000 samples, the file holds 9000)" },
        { "its length stated as less than the real one", damagedCopy ([] (juce::uint8* bytes, size_t)
          { writeBigEndian (bytes + streamInfo + 14, numSamples - 100); }),
          "it is damaged (its header promises 8900 samples, the file holds 9000)" },
        { "an MD5 signature that does not match", damagedCopy ([] (juce::uint8* bytes, size_t) { bytes[streamInfo + 18 + 7] ^= 0x01; }),
          "it is damaged (its audio does not match the MD5 signature in its header)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const OpenedBytes opened (c.bytes, ".flac");

        if (c.expectedReason != nullptr)
        {
            expectOneLineFailure (opened.result, c.expectedReason);
            continue;
        }

        ASSERT_TRUE (opened.result.wasOk()) << opened.result.getErrorMessage();
        ASSERT_EQ (opened.reader->lengthInSamples, numSamples);
        juce::AudioBuffer<float> read (2, numSamples);
        ASSERT_TRUE (opened.reader->read (&read, 0, numSamples, 0, true, true));

        // The framework's writer and reader scale 16-bit samples by 32767 and 32768: a step apart at most.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                ASSERT_NEAR (read.getSample (channel, i), audio.getSample (channel, i), 1.0 / 32768.0) << "channel " << channel << ", sample " << i;
    }
}

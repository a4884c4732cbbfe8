/*
 * Checks a file's header with the tool's own parsers before any library reader sees it, choosing
 * by the first four bytes: RIFF or RF64 goes to the WAV walk, FORM to the AIFF walk, and anything
 * else to the FLAC check, which lets non-FLAC files through. Each walk steps chunk by chunk
 * through a Bytes reader whose reads past the end come back empty, and it needs the format chunk
 * before the audio chunk, so that the audio's size can be counted in whole frames. Each failure is
 * a one-line reason without the file name. Files it does not recognise return ok and are left to
 * the library.
 */
#include "InputHeader.h"

#include "FlacIntegrity.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
    using juce::uint8;
    using juce::uint16;
    using juce::uint32;
    using juce::uint64;

    // The readers take the channel count as a signed 16-bit value: more would read as negative.
    constexpr uint32 maxChannels = 32767;
    // The readers hold the rate in a signed 32-bit value on the way.
    constexpr double maxSampleRate = 2147483647.0;

    // These are the two prefixes the caller shows after the file name: a header that contradicts
    // itself is reported as damaged, and one that promises more bytes than the file holds is
    // reported as truncated.
    juce::Result damaged (const juce::String& what)    { return juce::Result::fail ("it is damaged (" + what + ")"); }
    juce::Result truncated (const juce::String& what)  { return juce::Result::fail ("it is truncated (" + what + ")"); }

    juce::Result unreadableDepth (uint32 bits)
    {
        return juce::Result::fail ("its samples have " + juce::String (bits) + " bits; WAV and AIFF files are read at 1 to 32 "
                                   "bits (floating point at 32 or 64), FLAC files at 4 to 32");
    }

    /** Whether the samples' depth is one the reader holds: integers of 1 to 32 bits, each in
        whole bytes (12 bits in 2), or floating point of 32 or 64 bits. */
    bool isReadableDepth (uint32 bits, bool isFloat)
    {
        // For example, 24-bit PCM passes, 24-bit floating point fails and 0 bits fails; only the
        // range is checked here, since every depth in it is stored in whole bytes by
        // bytesPerSample.
        return isFloat ? (bits == 32 || bits == 64) : (bits >= 1 && bits <= 32);
    }

    // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2, 24 bits give 3 and 1 bit gives 1.
    // Every frame size below is built from this.
    uint32 bytesPerSample (uint32 bits)  { return (bits + 7) / 8; }

    // The cast selects JUCE's 64-bit overload; the values shown here come from 16- or 32-bit
    // fields, so the sign bit is never set.
    juce::String hex (uint64 value)  { return "0x" + juce::String::toHexString ((juce::int64) value); }

    /** The file's bytes at any offset, little- or big-endian; reads past the end come back empty. */
    class Bytes
    {
    public:
        // The size is taken once, here, and every bounds check in the walks uses it.
        explicit Bytes (const juce::File& file) : stream (file), size ((uint64) file.getSize()) {}

        uint64 fileSize() const  { return size; }

        bool read (uint64 position, void* destination, size_t numBytes)
        {
            // The length is checked as numBytes > size - position so that the sum cannot overflow.
            // For example, 4 bytes at position size - 3 fail, and the typed readers turn that
            // failure into an empty optional.
            if (position > size || numBytes > size - position || ! stream.setPosition ((juce::int64) position))
                return false;

            return stream.read (destination, numBytes) == (int) numBytes;
        }

        // id and be32 read in the same way, because fourCC puts the first character in the top
        // byte; a big-endian read of the bytes R I F F therefore equals fourCC ("RIFF").
        std::optional<uint32> id (uint64 position)  { return fixed<4> (position, true); }
        std::optional<uint32> le32 (uint64 position)  { return fixed<4> (position, false); }
        std::optional<uint32> be32 (uint64 position)  { return fixed<4> (position, true); }
        std::optional<uint32> le16 (uint64 position)  { return fixed<2> (position, false); }
        std::optional<uint32> be16 (uint64 position)  { return fixed<2> (position, true); }

        std::optional<uint64> le64 (uint64 position)
        {
            // A 64-bit RF64 size is stored low word first, and both halves must lie inside the
            // file.
            const auto low = le32 (position), high = le32 (position + 4);
            return low && high ? std::optional<uint64> (((uint64) *high << 32) | *low) : std::nullopt;
        }

    private:
        template <size_t numBytes>
        std::optional<uint32> fixed (uint64 position, bool bigEndian)
        {
            uint8 bytes[numBytes];

            if (! read (position, bytes, numBytes))
                return {};

            uint32 value = 0;

            // The most significant byte is shifted highest: big-endian takes the bytes in file
            // order and little-endian takes them reversed. For 2 little-endian bytes 0x34 0x12, i
            // = 0 places 0x12 at bits 8 to 15 and i = 1 places 0x34 at bits 0 to 7, giving 0x1234.
            for (size_t i = 0; i < numBytes; ++i)
                value |= (uint32) bytes[bigEndian ? i : numBytes - 1 - i] << (8 * (numBytes - 1 - i));

            return value;
        }

        juce::FileInputStream stream;
        uint64 size;
    };

    constexpr uint32 fourCC (const char (&name)[5])
    {
        return ((uint32) (uint8) name[0] << 24) | ((uint32) (uint8) name[1] << 16) | ((uint32) (uint8) name[2] << 8) | (uint8) name[3];
    }

    //==============================================================================
    struct WaveFormat
    {
        // Holds the fmt chunk fields that the checks need. For an extensible file, checkExtensible
        // replaces tag with the sub-format's code.
        uint32 tag = 0, numChannels = 0, sampleRate = 0, blockAlign = 0, bitsPerSample = 0;
    };

    // The sub-format GUIDs after their first four bytes, which hold the plain format tag.
    constexpr uint8 guidTail[12] { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    constexpr uint8 ambisonicPcmTail[12] { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };
    // The speaker positions an extensible WAV file can name, one bit each.
    constexpr uint32 knownSpeakerBits = 0x3ffff;

    // Handles format tag 0xfffe. The extension must be at least 22 bytes (40 for the chunk), the
    // valid bits may not exceed the container's bits, and the mask may use only the known speaker
    // bits and no more of them than there are channels. The sub-format must be PCM or floating
    // point with guidTail, or PCM with ambisonicPcmTail. The code found replaces format.tag, so
    // checkWaveFormat then checks it like a plain tag.
    juce::Result checkExtensible (Bytes& bytes, uint64 body, uint32 size, WaveFormat& format)
    {
        const auto extraSize = bytes.le16 (body + 16);

        if (size < 40 || ! extraSize || *extraSize < 22)
            return damaged ("its extensible format chunk is too short");

        const auto validBits = *bytes.le16 (body + 18);
        const auto mask = *bytes.le32 (body + 20);
        uint8 guid[16];
        bytes.read (body + 24, guid, sizeof (guid));

        if (validBits > format.bitsPerSample)
            return damaged ("it declares " + juce::String (validBits) + " valid bits in " + juce::String (format.bitsPerSample) + "-bit samples");

        if ((mask & ~knownSpeakerBits) != 0)
            return damaged ("its channel mask " + hex (mask) + " names speakers no WAV file has");

        // A mask with 3 bits set for 2 channels fails; a mask with fewer bits than channels
        // passes.
        if ((uint32) juce::countNumberOfBits (mask) > format.numChannels)
            return damaged ("its channel mask names " + juce::String (juce::countNumberOfBits (mask)) + " speakers for "
                            + juce::String (format.numChannels) + " channels");

        const auto sameTail = [&guid] (const uint8 (&tail)[12]) { return std::memcmp (guid + 4, tail, sizeof (tail)) == 0; };
        // The sub-format's first four bytes hold the plain tag as a little-endian number, and
        // sameTail compares only the twelve bytes after them.
        const auto code = *bytes.le32 (body + 24);

        if ((code == 1 || code == 3) && sameTail (guidTail))
            format.tag = code;
        else if (code == 1 && sameTail (ambisonicPcmTail))
            format.tag = 1;
        else
            return juce::Result::fail ("its encoding is neither PCM nor floating point");

        return juce::Result::ok();
    }

    // Checks the fmt chunk's 16-byte base at body in a fixed order: bounds, extension, tag,
    // channels, rate, depth and frame size. The extension is checked before the tag because it
    // rewrites format.tag.
    juce::Result checkWaveFormat (Bytes& bytes, uint64 body, uint32 size, WaveFormat& format)
    {
        if (body + size > bytes.fileSize())
            return damaged ("its format chunk runs past the end of the file");

        if (size < 16)
            return damaged ("its format chunk is too short");

        format.tag = *bytes.le16 (body);
        format.numChannels = *bytes.le16 (body + 2);
        format.sampleRate = *bytes.le32 (body + 4);
        format.blockAlign = *bytes.le16 (body + 12);
        format.bitsPerSample = *bytes.le16 (body + 14);

        if (format.tag == 0xfffe)
            if (auto extensible = checkExtensible (bytes, body, size, format); extensible.failed())
                return extensible;

        if (format.tag != 1 && format.tag != 3)
            return juce::Result::fail ("its encoding (format tag " + hex (format.tag) + ") is neither PCM nor floating point");

        if (format.numChannels == 0 || format.numChannels > maxChannels)
            return damaged ("its header declares " + juce::String (format.numChannels) + " channels");

        if (format.sampleRate == 0 || format.sampleRate > maxSampleRate)
            return damaged ("its header declares a rate of " + juce::String (format.sampleRate) + " Hz");

        const auto bits = format.bitsPerSample;

        if (! isReadableDepth (bits, format.tag == 3))
            return unreadableDepth (bits);

        // Each frame must be exactly the channel count times the rounded-up sample size; for
        // example, 2 channels of 24 bits need a blockAlign of 6. Because the channels and bytes
        // per sample are both at least 1, this also keeps blockAlign nonzero for the divisions in
        // checkWav's truncation message.
        if (format.blockAlign != format.numChannels * bytesPerSample (bits))
            return damaged ("its frames of " + juce::String (format.blockAlign) + " bytes do not hold "
                            + juce::String (format.numChannels) + " samples of " + juce::String (bits) + " bits");

        return juce::Result::ok();
    }

    // Walks the RIFF chunks from offset 12. Only the first data chunk is measured in frames; a
    // later data chunk is bounds-checked and skipped like any other chunk.
    juce::Result checkWav (Bytes& bytes, bool isRf64)
    {
        // Other RIFF files are the library's to read or refuse.
        if (*bytes.id (8) != fourCC ("WAVE"))
            return juce::Result::ok();

        const auto fileSize = bytes.fileSize();
        // The RIFF size counts from byte 8. A size larger than the file is clipped here, and a
        // chunk that runs past the end is caught in the loop.
        auto end = juce::jmin (fileSize, 8 + (uint64) *bytes.le32 (4));
        uint64 position = 12;
        uint64 rf64DataSize = 0;

        // An RF64 file keeps its true sizes in the ds64 chunk that comes first.
        if (isRf64)
        {
            const auto ds64Size = bytes.le32 (16);

            // The ds64 body starts at 20 and holds the 64-bit RIFF size, followed at 28 by the
            // 64-bit data size. The walk then ends at the file's end rather than at the 32-bit
            // RIFF size.
            if (bytes.id (12) != fourCC ("ds64") || ! ds64Size || *ds64Size < 24 || ! bytes.le64 (28))
                return damaged ("its RF64 header lacks the ds64 chunk");

            end = fileSize;
            rf64DataSize = *bytes.le64 (28);
            // Chunks are padded to even lengths, so a ds64 body of 25 bytes puts the next chunk at
            // 20 + 25 + 1 = 46.
            position = 20 + (uint64) *ds64Size + (*ds64Size & 1);
        }

        std::optional<WaveFormat> format;
        bool foundData = false;

        while (position + 8 <= end)
        {
            const auto type = *bytes.id (position);
            uint64 size = *bytes.le32 (position + 4);
            const auto body = position + 8;

            // The 64-bit size from ds64 replaces the data chunk's 32-bit size only when that
            // 64-bit size is nonzero.
            if (type == fourCC ("data") && isRf64 && rf64DataSize > 0)
                size = rf64DataSize;

            if (type == fourCC ("fmt "))
            {
                if (format)
                    return damaged ("it has a second format chunk");

                format.emplace();

                if (auto checked = checkWaveFormat (bytes, body, (uint32) juce::jmin (size, (uint64) 0xffffffff), *format); checked.failed())
                    return checked;
            }
            else if (type == fourCC ("data") && ! foundData)
            {
                if (! format)
                    return damaged ("its audio comes before its format chunk");

                // body never exceeds fileSize here, because the loop requires position + 8 <= end,
                // so fileSize - body cannot wrap. For example, with blockAlign 4, a data size of
                // 40000 and 20000 bytes present report 10000 promised samples and 5000 held.
                if (size > fileSize - body)
                    return truncated ("its header promises " + juce::String ((juce::int64) (size / format->blockAlign))
                                      + " samples, the file holds " + juce::String ((juce::int64) ((fileSize - body) / format->blockAlign)));

                foundData = true;
            }
            else if (size > fileSize - body)
            {
                return truncated ("a chunk runs past the end of the file");
            }

            // A declared size that is too large moves position past end, and the loop stops.
            position = body + size + (size & 1);
        }

        if (! format)
            return damaged ("it has no format chunk");

        if (! foundData)
            return damaged ("it has no data chunk");

        return juce::Result::ok();
    }

    //==============================================================================
    /** The 80-bit extended-precision number AIFF gives its rate in. */
    double extendedToDouble (const uint8 (&bytes)[10])
    {
        // Sign bit, a 15-bit exponent biased by 16383 and a 64-bit mantissa whose integer bit is
        // explicit, so the value is mantissa × 2^(exponent − 16383 − 63). For 44100 Hz, the
        // exponent is 16398 and the mantissa is 44100 × 2^48, and the shift of 16398 − 16446 = −48
        // gives back 44100.
        const auto exponent = (((uint32) bytes[0] & 0x7f) << 8) | bytes[1];
        uint64 mantissa = 0;

        for (int i = 2; i < 10; ++i)
            mantissa = (mantissa << 8) | bytes[i];

        // The infinity returned for the largest exponent is refused later by checkAiff's rate
        // check.
        if (exponent == 0x7fff)
            return std::numeric_limits<double>::infinity();

        const auto magnitude = std::ldexp ((double) mantissa, (int) exponent - 16383 - 63);
        return (bytes[0] & 0x80) != 0 ? -magnitude : magnitude;
    }

    // Walks the IFF chunks from offset 12 up to the FORM size or the file's end. The COMM chunk
    // gives the frame size and count, and the first SSND chunk is measured against them.
    juce::Result checkAiff (Bytes& bytes)
    {
        const auto kind = *bytes.id (8);

        // Other IFF files (8SVX) are the library's to read or refuse.
        if (kind != fourCC ("AIFF") && kind != fourCC ("AIFC"))
            return juce::Result::ok();

        const auto fileSize = bytes.fileSize();
        const auto end = juce::jmin (fileSize, 8 + (uint64) *bytes.be32 (4));
        uint64 position = 12;
        std::optional<uint64> bytesPerFrame, numFrames;
        bool foundSound = false;

        while (position + 8 <= end)
        {
            const auto type = *bytes.id (position);
            const uint64 size = *bytes.be32 (position + 4);
            const auto body = position + 8;

            // The sound data's own check says how much of it is there.
            if (size > fileSize - body && type != fourCC ("SSND"))
                return truncated ("a chunk runs past the end of the file");

            if (type == fourCC ("COMM"))
            {
                if (bytesPerFrame)
                    return damaged ("it has a second common chunk");

                // An AIFC common chunk adds a four-byte compression type at body + 18 to the 18
                // bytes that AIFF has. The rate's ten bytes at body + 8 must also be present.
                const auto minimumSize = kind == fourCC ("AIFC") ? 22u : 18u;
                uint8 rate[10];

                if (size < minimumSize || ! bytes.read (body + 8, rate, sizeof (rate)))
                    return damaged ("its common chunk is too short");

                const auto numChannels = *bytes.be16 (body);
                const auto bits = *bytes.be16 (body + 6);
                const auto sampleRate = extendedToDouble (rate);
                const auto compression = kind == fourCC ("AIFC") ? *bytes.id (body + 18) : fourCC ("NONE");
                const auto isFloat = compression == fourCC ("fl32") || compression == fourCC ("FL32")
                                  || compression == fourCC ("fl64") || compression == fourCC ("FL64");

                if (compression != fourCC ("NONE") && compression != fourCC ("twos") && compression != fourCC ("sowt") && ! isFloat)
                    return juce::Result::fail ("its encoding is neither PCM nor floating point");

                if (numChannels == 0 || numChannels > maxChannels)
                    return damaged ("its header declares " + juce::String (numChannels) + " channels");

                // Rates under 1 Hz, negative rates and infinity all fail here.
                if (! (sampleRate >= 1.0 && sampleRate <= maxSampleRate))
                    return damaged ("its header declares a rate of " + juce::String (sampleRate) + " Hz");

                if (! isReadableDepth (bits, isFloat))
                    return unreadableDepth (bits);

                // The channel count is at body, the frame count at body + 2 and the bits at body +
                // 6. bytesPerFrame also marks that a common chunk has been seen.
                bytesPerFrame = (uint64) numChannels * bytesPerSample (bits);
                numFrames = *bytes.be32 (body + 2);
            }
            else if (type == fourCC ("SSND") && ! foundSound)
            {
                if (! bytesPerFrame)
                    return damaged ("its audio comes before its common chunk");

                const auto offset = bytes.be32 (body);

                // SSND begins with an offset and a block size, 8 bytes in all, before the samples,
                // and the offset must fit inside the declared chunk.
                if (size < 8 || ! offset || *offset > size - 8)
                    return damaged ("its sound data chunk is too short");

                const auto available = juce::jmin (size, fileSize - body);
                // Counts the sample bytes present. For example, with size 1008, offset 0 and only
                // 508 bytes in the file, available is 508 and held is 500; 1000 promised stereo
                // 16-bit frames need 4000 bytes, so the file is reported as truncated with 125
                // held.
                const auto held = available >= 8 + *offset ? available - 8 - *offset : 0;

                if (*numFrames * *bytesPerFrame > held)
                    return truncated ("its header promises " + juce::String ((juce::int64) *numFrames) + " samples, the file holds "
                                      + juce::String ((juce::int64) (held / *bytesPerFrame)));

                foundSound = true;
            }

            position = body + size + (size & 1);
        }

        if (! bytesPerFrame)
            return damaged ("it has no common chunk");

        // A common chunk that declares zero frames may come without any sound data.
        if (! foundSound && *numFrames > 0)
            return truncated ("its header promises " + juce::String ((juce::int64) *numFrames) + " samples and it holds no sound data");

        return juce::Result::ok();
    }

    //==============================================================================
    juce::Result checkFlac (Bytes& bytes, const juce::File& input)
    {
        // Skips any ID3v2 tag, requires the fLaC marker, and walks the metadata blocks up to the
        // one flagged last, checking STREAMINFO on the way. It then passes the file to
        // FlacIntegrity; a file without the marker is left to the library.
        uint64 position = 0;

        // Tagging tools may put an ID3v2 tag first; its size is stored seven bits a byte.
        if (bytes.id (0).value_or (0) >> 8 == (fourCC ("ID3 ") >> 8))
        {
            uint8 header[10];

            if (! bytes.read (0, header, sizeof (header)))
                return truncated ("its ID3 tag is cut short");

            // The size is four bytes of seven bits each: 00 00 02 01 gives 2 × 128 + 1 = 257. With
            // the footer flag (bit 4 of byte 5) set, the tag takes ten more bytes, so the stream
            // starts at 10 + 257 + 10 = 277.
            const auto tagSize = ((uint64) (header[6] & 0x7f) << 21) | ((uint64) (header[7] & 0x7f) << 14)
                               | ((uint64) (header[8] & 0x7f) << 7) | (header[9] & 0x7f);
            position = 10 + tagSize + ((header[5] & 0x10) != 0 ? 10 : 0);
        }

        // An MP3 file may start with such a tag too: the library reads it.
        if (bytes.id (position) != fourCC ("fLaC"))
            return juce::Result::ok();

        position += 4;

        for (bool first = true;; first = false)
        {
            const auto header = bytes.be32 (position);

            if (! header)
                return truncated ("its metadata is cut short");

            // In each block header, the top bit marks the last block, the next seven bits give the
            // type and the low 24 bits give the length of the body that follows.
            const auto isLast = (*header & 0x80000000) != 0;
            const auto type = (*header >> 24) & 0x7f;
            const uint64 length = *header & 0xffffff;

            // The first block must be STREAMINFO (type 0), and no later block may be.
            if (first != (type == 0))
                return damaged ("its STREAMINFO block is missing or repeated");

            if (type == 127)
                return damaged ("it has a metadata block of the invalid type 127");

            // position + 4 lies inside the file, because the header was just read there, so the
            // subtraction cannot wrap.
            if (length > bytes.fileSize() - (position + 4))
                return truncated ("a metadata block runs past the end of the file");

            if (type == 0)
            {
                uint8 info[18];

                if (length != 34 || ! bytes.read (position + 4, info, sizeof (info)))
                    return damaged ("its STREAMINFO block has " + juce::String ((juce::int64) length) + " bytes, not 34");

                // STREAMINFO bytes 10 to 13 pack a 20-bit rate, 3 bits of channel count minus one
                // and 5 bits of depth minus one. For example, bytes 0A C4 42 F0 give the rate
                // 0xAC44 = 44100 and the depth 0b01111 + 1 = 16.
                const auto sampleRate = ((uint32) info[10] << 12) | ((uint32) info[11] << 4) | ((uint32) info[12] >> 4);
                const auto bits = ((((uint32) info[12] & 0x01) << 4) | ((uint32) info[13] >> 4)) + 1;

                if (sampleRate == 0)
                    return damaged ("its header declares a rate of 0 Hz");

                // The 5-bit field plus one cannot exceed 32, so depths of 4 to 32 are accepted.
                if (bits < 4)
                    return unreadableDepth (bits);
            }

            position += 4 + length;

            if (isLast)
                break;
        }

        // This is reached only after the block flagged last, and FlacIntegrity's result is
        // returned as it is.
        return FlacIntegrity::check (input);
    }
}

juce::Result InputHeader::check (const juce::File& input)
{
    Bytes bytes (input);
    const auto magic = bytes.id (0);

    // A file too short to hold both the first four bytes and the four at offset 8 is left to the
    // library, unless it starts with fLaC.
    if (! magic || ! bytes.id (8))
        return magic == fourCC ("fLaC") ? truncated ("its header is cut short") : juce::Result::ok();

    if (*magic == fourCC ("RIFF") || *magic == fourCC ("RF64"))
        return checkWav (bytes, *magic == fourCC ("RF64"));

    if (*magic == fourCC ("FORM"))
        return checkAiff (bytes);

    // Everything else, including a file that starts with an ID3 tag, goes to checkFlac, which
    // decides by the fLaC marker.
    return checkFlac (bytes, input);
}

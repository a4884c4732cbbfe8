/*
 * Gives each page of a finished Ogg file the fixed serial and a fresh checksum by loading the
 * whole file, editing its pages in memory and writing it back once. makeFixed walks page after
 * page, finding each page's length from its segment table, and runs checksum over each rewritten
 * page. A short page or a missing capture pattern stops the walk with an error before anything is
 * written back.
 */
#include "OggStreamSerial.h"

namespace
{
    constexpr size_t headerSize = 27;               // up to and with the segment count
    constexpr size_t serialOffset = 14, checksumOffset = 22, segmentCountOffset = 26;

    void writeLittleEndian (juce::uint8* destination, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            destination[i] = (juce::uint8) (value >> (8 * i));
    }
}

juce::uint32 OggStreamSerial::checksum (const juce::uint8* data, size_t size)
{
    // Bits are taken most significant first: each byte enters the top eight bits, then eight
    // shifts fold in the polynomial whenever the top bit falls out.
    juce::uint32 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32) data[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    return crc;
}

juce::Result OggStreamSerial::makeFixed (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return juce::Result::fail ("cannot read it back");

    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();

    for (size_t page = 0; page < size;)
    {
        if (size - page < headerSize || std::memcmp (data + page, "OggS", 4) != 0)
            return juce::Result::fail ("its Ogg pages are damaged at byte " + juce::String ((juce::int64) page));

        const auto numSegments = (size_t) data[page + segmentCountOffset];

        if (size - page < headerSize + numSegments)
            return juce::Result::fail ("its last Ogg page is cut short");

        // A page is its header, its segment table and the sum of its segment lengths: two segments
        // of 255 and 100 make 27 + 2 + 355 = 384 bytes.
        size_t pageSize = headerSize + numSegments;

        for (size_t segment = 0; segment < numSegments; ++segment)
            pageSize += data[page + headerSize + segment];

        if (size - page < pageSize)
            return juce::Result::fail ("its last Ogg page is cut short");

        writeLittleEndian (data + page + serialOffset, fixedSerial);
        // The checksum field must read zero while the page's checksum is computed over it.
        writeLittleEndian (data + page + checksumOffset, 0);
        writeLittleEndian (data + page + checksumOffset, checksum (data + page, pageSize));
        page += pageSize;
    }

    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        return juce::Result::fail ("cannot write it back");

    return juce::Result::ok();
}

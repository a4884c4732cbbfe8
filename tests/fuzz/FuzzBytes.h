#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/**
    Reads a fuzzer's bytes as the values a target needs, front to back. Once the bytes run out
    every read returns zero, so any input, the empty one included, decodes to something.
*/
class FuzzBytes
{
public:
    FuzzBytes (const std::uint8_t* data, std::size_t size) noexcept : next (data), end (data + size) {}

    bool empty() const noexcept  { return next == end; }
    std::size_t remaining() const noexcept  { return (std::size_t) (end - next); }

    std::uint8_t byte() noexcept  { return empty() ? 0 : *next++; }

    std::uint16_t uint16() noexcept
    {
        const auto low = byte();
        return (std::uint16_t) (low | (byte() << 8));
    }

    /** Any float bit pattern: NaNs, infinities and subnormals included. */
    float floatBits() noexcept
    {
        std::uint32_t bits = 0;

        for (int shift = 0; shift < 32; shift += 8)
            bits |= (std::uint32_t) byte() << shift;

        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** A value from 0 to 1 in 65536 steps. */
    float unit() noexcept  { return (float) uint16() / 65535.0f; }

    /** A string of up to maxLength bytes, the length coming first. */
    std::string text (std::size_t maxLength)
    {
        const auto length = std::min<std::size_t> ({ (std::size_t) byte(), maxLength, remaining() });
        std::string result (reinterpret_cast<const char*> (next), length);
        next += length;
        return result;
    }

private:
    const std::uint8_t* next;
    const std::uint8_t* end;
};

#pragma once

#include <cstdint>

/**
    Strict UTF-8 checking for text from outside (saved states, command lines). The framework's own
    check lets a lead byte through whose continuation bytes are missing or wrong, and its decoder
    then reads past the text's end.
*/
namespace Utf8
{
    /** True when the bytes are well-formed UTF-8: no stray or missing continuation bytes, no
        overlong forms, no surrogates, nothing beyond U+10FFFF. */
    inline bool isValid (const char* text, int numBytes) noexcept
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (text);

        for (int i = 0; i < numBytes;)
        {
            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            const auto length = (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : (lead & 0xf8) == 0xf0 ? 4 : 0;

            if (length == 0 || i + length > numBytes)
                return false;

            std::uint32_t codePoint = lead & (0x7fu >> length);

            for (int k = 1; k < length; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
            }

            const std::uint32_t smallestOfLength[] { 0, 0, 0x80, 0x800, 0x10000 };

            if (codePoint < smallestOfLength[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }
}

/*
 * Checks Utf8::isValid against a table of byte strings, each paired with whether it must be
 * accepted, and reports the failing case's description with any mismatch.
 */
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8, AcceptsWellFormedTextAndRefusesWhatADecoderWouldMisread)
{
    struct Case
    {
        const char* description;
        // Kept as a std::string so that size() supplies the length handed to isValid.
        std::string bytes;
        bool valid;
    };

    const Case cases[] {
        { "ASCII", "threshold=-3", true },
        { "two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true },
        { "the last code point", "\xf4\x8f\xbf\xbf", true },
        { "nothing", "", true },
        { "a Latin-1 byte", "caf\xe9.wav", false },
        { "a lead byte without its continuation bytes", "\xea\xea\xea", false },
        { "a lead byte at the end", "abc\xe2\x82", false },
        { "a stray continuation byte", "a\x80z", false },
        { "an overlong slash", "\xc0\xaf", false },
        { "an overlong three-byte form", "\xe0\x80\xaf", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a five-byte lead", "\xf8\x88\x80\x80\x80", false },
    };

    // The length is passed explicitly as an int, so isValid judges exactly these bytes.
    for (const auto& c : cases)
        EXPECT_EQ (Utf8::isValid (c.bytes.data(), (int) c.bytes.size()), c.valid) << c.description;
}

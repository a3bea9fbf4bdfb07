#include "base/literal_text.h"

#include <gtest/gtest.h>

// Instruments send Latin-1 (a degree sign as the one byte 0xB0): such text used to come
// out empty, the program's own words around it included.
TEST(LiteralText, KeepsUtf8AndReadsEverythingElseAsLatin1)
{
    const struct {
        std::string in, out;
    } rows[] = {
        {"Trigger & arm", "Trigger & arm"},
        {"25 \xC2\xB0"
         "C",
         "25 \xC2\xB0"
         "C"}, // UTF-8 stays
        {"25 \xB0"
         "C",
         "25 \xC2\xB0"
         "C"},                                        // Latin-1 degree sign
        {"1 \xB5s", "1 \xC2\xB5s"},                   // Latin-1 micro sign
        {"\xC2", "\xC3\x82"},                         // cut sequence
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},             // overlong slash
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"}, // surrogate
        {"\xDC"
         "ber",
         "\xC3\x9C"
         "ber"}, // Latin-1: a lead byte whose next byte is no continuation byte
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // every byte kept
    };
    for (const auto& row : rows)
        EXPECT_EQ(LiteralTextUtf8(row.in), row.out) << row.in;
    EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80")); // past U+10FFFF
}

// The answer parsers on their own: good answers, and short, lying, oversized and garbage
// ones, each of which must be refused without a value leaving the parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol.h"

namespace mtq2718 {
namespace {

// A block answer: header for `dataLength` bytes (or `claimed` when given), the data, "\n".
std::string Block(const std::string& data, long long claimed = -1)
{
    const std::string length =
        std::to_string(claimed >= 0 ? claimed : static_cast<long long>(data.size()));
    std::string block = "#";
    block += std::to_string(length.size());
    block += length;
    block += data;
    block += '\n';
    return block;
}

TEST(FormatNumber, ShortestFormThatReadsBack)
{
    EXPECT_EQ(FormatNumber(4.0), "4");
    EXPECT_EQ(FormatNumber(3e-6), "3e-06");
    EXPECT_EQ(FormatNumber(0.25), "0.25");
    EXPECT_EQ(FormatNumber(-1000LL), "-1000");
    double back = 0;
    ASSERT_EQ(ParseReal(FormatNumber(1.0 / 3.0), back), VI_SUCCESS);
    EXPECT_EQ(back, 1.0 / 3.0);
}

TEST(StripTerminator, RemovesOneLineEnd)
{
    EXPECT_EQ(StripTerminator("1\n"), "1");
    EXPECT_EQ(StripTerminator("1\r\n"), "1");
    EXPECT_EQ(StripTerminator("1"), "1");
    EXPECT_EQ(StripTerminator("1\n\n"), "1\n");
    EXPECT_EQ(StripTerminator(""), "");
}

TEST(ParseInteger, AcceptsNr1InRangeOnly)
{
    struct Case {
        const char* answer;
        bool ok;
        long long value;
    };
    const Case cases[] = {
        {"0", true, 0},         {"+12", true, 12},   {" -330 ", true, -330},
        {"32767", true, 32767}, {"32768", false, 0}, {"-32769", false, 0},
        {"", false, 0},         {" ", false, 0},     {"+", false, 0},
        {"-", false, 0},        {"++1", false, 0},   {"+-1", false, 0},
        {"1.0", false, 0},      {"1e3", false, 0},   {"12x", false, 0},
        {"0x10", false, 0},     {"1 2", false, 0},   {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        long long v = 777;
        EXPECT_EQ(ParseInteger(c.answer, -32768, 32767, v),
                  c.ok ? VI_SUCCESS : VI_ERROR_INV_RESPONSE)
            << '"' << c.answer << '"';
        EXPECT_EQ(v, c.ok ? c.value : 777) << '"' << c.answer << '"';
    }
}

TEST(ParseReal, AcceptsFiniteDecimalsOnly)
{
    struct Case {
        const char* answer;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"1.000000E-05", true, 1e-5},
        {"+4.000000E+00", true, 4.0},
        {"5", true, 5.0},
        {"-2.5", true, -2.5},
        {".5", true, 0.5},
        {" 8.0 ", true, 8.0},
        {"NAN", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"-INF", false, 0},
        {"1e999", false, 0},
        {"", false, 0},
        {"E5", false, 0},
        {"4.0V", false, 0},
        {"4.0;8", false, 0},
        {"0x1p3", false, 0},
        {"--1", false, 0},
    };
    for (const Case& c : cases) {
        double v = 777;
        EXPECT_EQ(ParseReal(c.answer, v), c.ok ? VI_SUCCESS : VI_ERROR_INV_RESPONSE)
            << '"' << c.answer << '"';
        EXPECT_EQ(v, c.ok ? c.value : 777.0) << '"' << c.answer << '"';
    }
    double v = 777;
    EXPECT_EQ(ParsePositiveReal("0", v), VI_ERROR_INV_RESPONSE);
    EXPECT_EQ(ParsePositiveReal("-1.0E+00", v), VI_ERROR_INV_RESPONSE);
    EXPECT_EQ(v, 777.0);
}

TEST(ParseCountPair, CountAndPreTrigger)
{
    ViInt32 c = 0, p = 0;
    ASSERT_EQ(ParseCountPair("1000,0", c, p), VI_SUCCESS);
    EXPECT_EQ(c, 1000);
    EXPECT_EQ(p, 0);
    ASSERT_EQ(ParseCountPair("262144,262143", c, p), VI_SUCCESS);
    EXPECT_EQ(p, 262143);
    for (const char* bad : {"1000", "1000,", ",0", "1000,0,0", "0,0", "10,10", "10,-1", "12x,0",
                            "2147483648,0", "1000;0"}) {
        c = 7;
        p = 8;
        EXPECT_EQ(ParseCountPair(bad, c, p), VI_ERROR_INV_RESPONSE) << bad;
        EXPECT_EQ(c, 7) << bad;
        EXPECT_EQ(p, 8) << bad;
    }
}

TEST(ParseErrorEntry, NumberAndQuotedText)
{
    ViInt32 n = 1;
    std::string text;
    ASSERT_EQ(ParseErrorEntry("-222,\"Data out of range\"", n, text), VI_SUCCESS);
    EXPECT_EQ(n, -222);
    EXPECT_EQ(text, "Data out of range");
    ASSERT_EQ(ParseErrorEntry("0,\"No error\"", n, text), VI_SUCCESS);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(ParseErrorEntry("-300,\"Device \"\"A\"\", slot 3\"", n, text), VI_SUCCESS);
    EXPECT_EQ(text, "Device \"A\", slot 3"); // doubled quotes, a comma in the text
    ASSERT_EQ(ParseErrorEntry("-100,\"\"", n, text), VI_SUCCESS);
    EXPECT_EQ(text, "");

    for (const char* bad : {"-222", "-222,", "-222,Data", "-222,\"Data", "-222,Data\"",
                            "-222,\"\"\"", "-222,\"a\"b\"", "-222,\"x\";0,\"y\"", "x,\"y\"",
                            ",\"y\"", "\"", "", "99999999999,\"big\""}) {
        n = 5;
        text = "kept";
        EXPECT_EQ(ParseErrorEntry(bad, n, text), VI_ERROR_INV_RESPONSE) << bad;
        EXPECT_EQ(n, 5) << bad;
        EXPECT_EQ(text, "kept") << bad;
    }
}

TEST(ScanBlockHeader, TellsIncompleteFromMalformed)
{
    std::size_t h = 0, d = 0;
    EXPECT_EQ(ScanBlockHeader("", h, d), BlockHeaderScan::NotABlock);
    EXPECT_EQ(ScanBlockHeader("1,2", h, d), BlockHeaderScan::NotABlock);
    EXPECT_EQ(ScanBlockHeader("#", h, d), BlockHeaderScan::Incomplete);
    EXPECT_EQ(ScanBlockHeader("#3", h, d), BlockHeaderScan::Incomplete);
    EXPECT_EQ(ScanBlockHeader("#31", h, d), BlockHeaderScan::Incomplete);
    EXPECT_EQ(ScanBlockHeader("#0", h, d), BlockHeaderScan::Malformed); // indefinite form
    EXPECT_EQ(ScanBlockHeader("#A", h, d), BlockHeaderScan::Malformed);
    EXPECT_EQ(ScanBlockHeader("#31\n", h, d), BlockHeaderScan::Malformed);
    ASSERT_EQ(ScanBlockHeader("#3100", h, d), BlockHeaderScan::Complete);
    EXPECT_EQ(h, 5u);
    EXPECT_EQ(d, 100u);
    ASSERT_EQ(ScanBlockHeader("#9999999999", h, d), BlockHeaderScan::Complete);
    EXPECT_EQ(d, 999999999u);
}

TEST(LineFeedEndsMessage, OnlyOutsideABlocksData)
{
    EXPECT_TRUE(LineFeedEndsMessage("1000,0\n"));
    EXPECT_FALSE(LineFeedEndsMessage("#14\x01\n"));          // second data byte
    EXPECT_FALSE(LineFeedEndsMessage("#14\x01\n\x02\n"));    // fourth data byte
    EXPECT_TRUE(LineFeedEndsMessage("#14\x01\n\x02\x03\n")); // after the data
    EXPECT_TRUE(LineFeedEndsMessage("#3\n"));                // no header at all
    EXPECT_TRUE(LineFeedEndsMessage("#9999999999\n"));       // beyond any answer: refused later
}

TEST(ParseSampleBlock, WholeBlocksOnly)
{
    std::string_view data;
    ASSERT_EQ(ParseSampleBlock(Block(std::string("\x7F\xFF\x80\x01", 4)), data), VI_SUCCESS);
    EXPECT_EQ(data.size(), 4u);
    ASSERT_EQ(ParseSampleBlock("#10", data), VI_SUCCESS); // empty, no terminator
    EXPECT_EQ(data.size(), 0u);
    // Regression: a last sample ending in 0x0D 0x0A is data, not a terminator.
    const std::string crlf("#14\x00\x01\x0D\x0A\n", 8);
    ASSERT_EQ(ParseSampleBlock(crlf, data), VI_SUCCESS);
    EXPECT_EQ(data, std::string_view("\x00\x01\x0D\x0A", 4));
    ASSERT_EQ(ParseSampleBlock(std::string("#12\x00\x01\r\n", 7), data), VI_SUCCESS);

    const std::string bad[] = {
        Block("ABCD", 100),                           // short: claims more than it brings
        std::string("#14ABC"),                        // one byte short, no terminator
        Block("AB", 4),                               // one byte short with the terminator
        Block("ABCDEF", 4),                           // long: more than it claims
        Block("ABC"),                                 // odd number of bytes
        Block("AB", 999999999),                       // claims far beyond the largest acquisition
        Block(std::string(2 * kMaxSamples + 2, 'A')), // one sample beyond the largest
        "#0ABCD\n",                                   // indefinite length
        "#",                                          // nothing after '#'
        "#2",                                         // header cut short
        "ABCD\n",                                     // no block at all
        "",                                           // nothing
        "#14ABCD\r",                                  // a lone carriage return after the data
    };
    for (const std::string& b : bad) {
        data = "kept";
        EXPECT_EQ(ParseSampleBlock(b, data), VI_ERROR_INV_RESPONSE) << b.substr(0, 20);
        EXPECT_EQ(data, "kept");
    }
    ASSERT_EQ(ParseSampleBlock(Block(std::string(2 * kMaxSamples, 'A')), data), VI_SUCCESS);
}

TEST(DecodeSamples, BigEndianTwosComplementAtMostMax)
{
    const std::string data("\x7F\xFF\x80\x01\x00\x00\xFF\xFF\x01\x0A", 10);
    std::vector<ViInt16> out(8, 99);
    ASSERT_EQ(DecodeSamples(data, out.data(), 8), 5u);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], -1);
    EXPECT_EQ(out[4], 266);
    EXPECT_EQ(out[5], 99);
    // Fewer wanted than there are: no more written.
    std::vector<ViInt16> two(3, 99);
    ASSERT_EQ(DecodeSamples(data, two.data(), 2), 2u);
    EXPECT_EQ(two[2], 99);
    EXPECT_EQ(DecodeSamples(data, nullptr, 0), 0u);
}

} // namespace
} // namespace mtq2718

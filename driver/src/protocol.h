// The Q2718's SCPI as the driver speaks it: numbers out, answers in, every answer checked
// before it becomes a value (see the essay at the top of protocol.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "visa.h"

namespace mtq2718 {

/// Largest acquisition of the instrument, in samples per channel.
inline constexpr std::size_t kMaxSamples = 262144;
/// Longest text answer the driver accepts (an error entry with a 255-character text whose
/// every character is a doubled quote still fits).
inline constexpr std::size_t kMaxTextAnswer = 1024;
/// Longest block answer: "#9" + nine length digits + the samples + "\r\n".
inline constexpr std::size_t kMaxBlockAnswer = 2 + 9 + 2 * kMaxSamples + 2;

/// The reply prefix of a Q2718 to *IDN?.
inline constexpr std::string_view kIdentityPrefix = "MARVOLD-TESSIAN,Q2718";

// ---- program messages

/// A number as the instrument reads it: shortest round-trip form, independent of locale
/// ("4", "3e-06").
std::string FormatNumber(double value);
std::string FormatNumber(long long value);

// ---- response messages

/// The answer without its terminator: one trailing "\n", "\r\n" or nothing.
std::string_view StripTerminator(std::string_view answer);

/// Each parser takes an answer whose terminator is already stripped and returns VI_SUCCESS
/// or VI_ERROR_INV_RESPONSE; the outputs are written only on success.

/// An NR1 integer between `min` and `max` ("0", "+12", "-330"), blanks around it allowed.
ViStatus ParseInteger(std::string_view answer, long long min, long long max, long long& value);
/// A finite decimal number, NR1/NR2/NR3 ("1.000000E-05").
ViStatus ParseReal(std::string_view answer, double& value);
/// A finite number above zero (a period, a range).
ViStatus ParsePositiveReal(std::string_view answer, double& value);
/// "<count>,<pre-trigger>": count 1 ... 2^31-1, pre-trigger 0 ... count - 1.
ViStatus ParseCountPair(std::string_view answer, ViInt32& count, ViInt32& preTrigger);
/// An error-queue entry <number>,"<text>" with any '"' in the text doubled; `text` gets the
/// text without its quotes.
ViStatus ParseErrorEntry(std::string_view answer, ViInt32& number, std::string& text);

/// What the start of a message says about an IEEE 488.2 definite-length block.
enum class BlockHeaderScan {
    NotABlock,  // does not start with '#'
    Incomplete, // '#' and part of the header so far; more bytes will tell
    Malformed,  // '#' followed by something that is no definite-length header
    Complete,   // header read: `headerLength` bytes, then `dataLength` bytes of data
};
BlockHeaderScan ScanBlockHeader(std::string_view received, std::size_t& headerLength,
                                std::size_t& dataLength);

/// Whether a read that stopped at a line feed (the termination character) has the whole
/// message: false only while that line feed lies inside the data of a block.
bool LineFeedEndsMessage(std::string_view received);

/// A block of 16-bit samples making up the whole response message: header, an even number
/// of data bytes (at most kMaxSamples samples) exactly as many as the header says, then
/// nothing but the terminator ("\n", "\r\n" or none). `message` is the message as read,
/// terminator included; `data` views the sample bytes inside it.
ViStatus ParseSampleBlock(std::string_view message, std::string_view& data);

/// Big-endian two's-complement 16-bit samples into `out`: at most `maxSamples`; returns the
/// number written.
std::size_t DecodeSamples(std::string_view data, ViInt16* out, std::size_t maxSamples);

} // namespace mtq2718

// The Q2718's message protocol, from the controller's side.
//
// Terminators. A program message from the driver ends with a line feed, and VISA marks its
// last byte with END as well (VI_ATTR_SEND_END_EN, on by default); the instrument takes
// either as the end of the message, and a LAN or serial link, which has no END, still gets
// the line feed. A response message ends with a line feed that carries END. On VXI and
// GPIB, END alone ends a read, so the driver leaves the termination character off there:
// binary data may hold the byte 0x0A. On a raw socket or a serial port there is no END, so
// the driver enables the line feed as termination character, and the reader then has to
// tell a line feed inside a block from the one that ends the message (LineFeedEndsMessage).
//
// Numbers. Commands carry numbers in the shortest form that reads back exactly ("4",
// "3e-06"), never through the C locale. Answers are NR1 integers ("1000,0" for the sample
// count and pre-trigger count) or NR3 reals with seven significant digits ("1.000000E-05").
// The instrument coerces a setting to its steps, so a query after a setting shows the value
// in force, which may differ from the one sent.
//
// Blocks. FETCh<n>? answers an IEEE 488.2 definite-length arbitrary block: '#', one digit
// d (1 ... 9) giving the number of length digits, d decimal digits giving the data length in
// bytes, then the data: samples as big-endian two's-complement 16-bit codes, +-32767 for +-
// the channel's range, oldest first; the line feed follows the last data byte. The
// indefinite form "#0" is not used by the Q2718 and is refused.
//
// Errors. The firmware never answers in place of a query it could not carry out: the fault
// goes to the error queue with its SCPI number and the query stays unanswered. So a
// FETCh? with no completed acquisition queues -230 "Data corrupt or stale" and the read
// runs into VISA's time-out; the session's owner then finds the reason with SYSTem:ERRor?,
// which answers <number>,"<text>" (0,"No error" when the queue is empty). An out-of-range
// setting queues -222 "Data out of range" and keeps the old value.
//
// Checking. Every answer is taken apart completely before any value leaves the driver: only
// the expected fields, nothing after them, numbers in their range. A block must hold
// exactly as many bytes as its header says, an even number, no more than the largest
// acquisition; a short, lying or oversized answer is VI_ERROR_INV_RESPONSE, never a read
// or a write past a buffer.
#include "protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace mtq2718 {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A number's text ready for from_chars, which takes no leading '+': blanks around it
// trimmed, one '+' removed when a digit or '.' follows it. Anything else is left for
// from_chars to refuse ("+-1" keeps its '+').
std::string_view NumberText(std::string_view s)
{
    s = TrimBlanks(s);
    if (s.size() >= 2 && s.front() == '+' && (IsDigit(s[1]) || s[1] == '.')) s.remove_prefix(1);
    return s;
}

} // namespace

std::string FormatNumber(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string FormatNumber(long long value)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string_view StripTerminator(std::string_view answer)
{
    if (!answer.empty() && answer.back() == '\n') answer.remove_suffix(1);
    if (!answer.empty() && answer.back() == '\r') answer.remove_suffix(1);
    return answer;
}

ViStatus ParseInteger(std::string_view answer, long long min, long long max, long long& value)
{
    const std::string_view text = NumberText(answer);
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return VI_ERROR_INV_RESPONSE;
    if (v < min || v > max) return VI_ERROR_INV_RESPONSE;
    value = v;
    return VI_SUCCESS;
}

ViStatus ParseReal(std::string_view answer, double& value)
{
    const std::string_view text = NumberText(answer);
    // from_chars would take "inf" and "nan"; the instrument sends neither.
    if (text.empty() || !(IsDigit(text.front()) || text.front() == '-' || text.front() == '.'))
        return VI_ERROR_INV_RESPONSE;
    double v = 0.0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return VI_ERROR_INV_RESPONSE;
    if (!std::isfinite(v)) return VI_ERROR_INV_RESPONSE;
    value = v;
    return VI_SUCCESS;
}

ViStatus ParsePositiveReal(std::string_view answer, double& value)
{
    double v = 0.0;
    if (ParseReal(answer, v) != VI_SUCCESS || !(v > 0.0)) return VI_ERROR_INV_RESPONSE;
    value = v;
    return VI_SUCCESS;
}

ViStatus ParseCountPair(std::string_view answer, ViInt32& count, ViInt32& preTrigger)
{
    const std::size_t comma = answer.find(',');
    if (comma == std::string_view::npos) return VI_ERROR_INV_RESPONSE;
    long long c = 0;
    long long p = 0;
    if (ParseInteger(answer.substr(0, comma), 1, std::numeric_limits<ViInt32>::max(), c) !=
            VI_SUCCESS ||
        ParseInteger(answer.substr(comma + 1), 0, std::numeric_limits<ViInt32>::max(), p) !=
            VI_SUCCESS)
        return VI_ERROR_INV_RESPONSE; // also a third field: "1,2" is no integer
    if (p >= c) return VI_ERROR_INV_RESPONSE;
    count = static_cast<ViInt32>(c);
    preTrigger = static_cast<ViInt32>(p);
    return VI_SUCCESS;
}

ViStatus ParseErrorEntry(std::string_view answer, ViInt32& number, std::string& text)
{
    const std::size_t comma = answer.find(',');
    if (comma == std::string_view::npos) return VI_ERROR_INV_RESPONSE;
    long long n = 0;
    if (ParseInteger(answer.substr(0, comma), std::numeric_limits<ViInt32>::min(),
                     std::numeric_limits<ViInt32>::max(), n) != VI_SUCCESS)
        return VI_ERROR_INV_RESPONSE;
    const std::string_view quoted = TrimBlanks(answer.substr(comma + 1));
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return VI_ERROR_INV_RESPONSE;
    std::string out;
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"') {
            // Inside the string a quote stands only doubled.
            if (i + 1 >= inner.size() || inner[i + 1] != '"') return VI_ERROR_INV_RESPONSE;
            ++i;
        }
        out += inner[i];
    }
    number = static_cast<ViInt32>(n);
    text = std::move(out);
    return VI_SUCCESS;
}

BlockHeaderScan ScanBlockHeader(std::string_view received, std::size_t& headerLength,
                                std::size_t& dataLength)
{
    if (received.empty() || received.front() != '#') return BlockHeaderScan::NotABlock;
    if (received.size() < 2) return BlockHeaderScan::Incomplete;
    const char d = received[1];
    if (d < '1' || d > '9') return BlockHeaderScan::Malformed; // "#0" included
    const std::size_t digits = static_cast<std::size_t>(d - '0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (2 + i >= received.size()) return BlockHeaderScan::Incomplete;
        const char c = received[2 + i];
        if (!IsDigit(c)) return BlockHeaderScan::Malformed;
        length = length * 10 + static_cast<std::size_t>(c - '0'); // nine digits fit
    }
    headerLength = 2 + digits;
    dataLength = length;
    return BlockHeaderScan::Complete;
}

bool LineFeedEndsMessage(std::string_view received)
{
    std::size_t header = 0;
    std::size_t data = 0;
    if (ScanBlockHeader(received, header, data) != BlockHeaderScan::Complete) return true;
    // The line feed is the last byte received; inside the data it is a sample byte.
    // A length beyond any answer the driver accepts ends here: the parser refuses it.
    if (data > 2 * kMaxSamples) return true;
    return received.size() - 1 >= header + data;
}

ViStatus ParseSampleBlock(std::string_view message, std::string_view& data)
{
    std::size_t header = 0;
    std::size_t length = 0;
    if (ScanBlockHeader(message, header, length) != BlockHeaderScan::Complete)
        return VI_ERROR_INV_RESPONSE;
    if (length % 2 != 0 || length > 2 * kMaxSamples) return VI_ERROR_INV_RESPONSE;
    if (message.size() - header < length) return VI_ERROR_INV_RESPONSE; // short
    // The terminator is looked for only after the data: a last sample may end in 0x0D 0x0A.
    const std::string_view rest = message.substr(header + length);
    if (!rest.empty() && rest != "\n" && rest != "\r\n") return VI_ERROR_INV_RESPONSE; // long
    data = message.substr(header, length);
    return VI_SUCCESS;
}

std::size_t DecodeSamples(std::string_view data, ViInt16* out, std::size_t maxSamples)
{
    const std::size_t n = std::min(data.size() / 2, maxSamples);
    for (std::size_t i = 0; i < n; ++i) {
        const auto hi = static_cast<unsigned char>(data[2 * i]);
        const auto lo = static_cast<unsigned char>(data[2 * i + 1]);
        out[i] = static_cast<ViInt16>(
            static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo)));
    }
    return n;
}

} // namespace mtq2718

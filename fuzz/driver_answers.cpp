// The driver's parsers of the instrument's answers under arbitrary answers: numbers,
// count pairs, error-queue entries and definite-length sample blocks. The first byte picks
// the parser, the rest is the answer as read.
//
// Properties: a parser either refuses (VI_ERROR_INV_RESPONSE) or gives a value inside the
// limits it promises; a sample block never reaches outside the message, never holds more
// than the instrument's largest record, and decodes into exactly the samples it holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view message(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view answer = mtq2718::StripTerminator(message);
    FUZZ_CHECK(answer.size() <= message.size());
    switch (data[0] % 6) {
    case 0: {
        long long value = 0;
        if (mtq2718::ParseInteger(answer, -1000, 1000, value) == VI_SUCCESS)
            FUZZ_CHECK(value >= -1000 && value <= 1000);
        break;
    }
    case 1: {
        double value = 0.0;
        if (mtq2718::ParseReal(answer, value) == VI_SUCCESS) FUZZ_CHECK(std::isfinite(value));
        if (mtq2718::ParsePositiveReal(answer, value) == VI_SUCCESS)
            FUZZ_CHECK(std::isfinite(value) && value > 0.0);
        break;
    }
    case 2: {
        ViInt32 count = 0, pre = 0;
        if (mtq2718::ParseCountPair(answer, count, pre) == VI_SUCCESS)
            FUZZ_CHECK(count >= 1 && pre >= 0 && pre < count);
        break;
    }
    case 3: {
        ViInt32 number = 0;
        std::string text;
        if (mtq2718::ParseErrorEntry(answer, number, text) == VI_SUCCESS)
            FUZZ_CHECK(text.size() < answer.size());
        break;
    }
    case 4: {
        std::size_t header = 0, length = 0;
        const auto scan = mtq2718::ScanBlockHeader(message, header, length);
        if (scan == mtq2718::BlockHeaderScan::Complete) FUZZ_CHECK(header <= message.size());
        mtq2718::LineFeedEndsMessage(message);
        break;
    }
    default: {
        std::string_view samples;
        if (mtq2718::ParseSampleBlock(message, samples) != VI_SUCCESS) break;
        FUZZ_CHECK(samples.data() >= message.data() &&
                   samples.data() + samples.size() <= message.data() + message.size());
        FUZZ_CHECK(samples.size() % 2 == 0 && samples.size() <= 2 * mtq2718::kMaxSamples);
        std::vector<ViInt16> out(samples.size() / 2 + 1, 0x5A5A);
        const std::size_t n = mtq2718::DecodeSamples(samples, out.data(), out.size() - 1);
        FUZZ_CHECK(n == samples.size() / 2);
        FUZZ_CHECK(out.back() == 0x5A5A); // nothing written past the samples asked for
        break;
    }
    }
    return 0;
}

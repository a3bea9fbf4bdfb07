// The HiSLIP message decoder under arbitrary bytes from a peer. The first two bytes choose
// the largest payload taken (0 ... 255) and the size of the pieces the rest arrives in.
//
// Properties: a payload never exceeds the maximum, and no room beyond it is taken for a
// length the peer merely announced; the messages, verdicts and their order are the same
// however the bytes are split; every message given re-encodes to exactly the bytes it came
// from; after BadHeader nothing more is decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "lan/hislip.h"

namespace {

namespace hs = lan::hislip;

struct Seen {
    hs::Decoder::Status status;
    hs::Header header;
    std::string payload;
};

std::vector<Seen> DecodeInPieces(std::string_view bytes, std::uint64_t max, std::size_t piece)
{
    std::vector<Seen> seen;
    hs::Decoder d(max);
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
        std::string_view rest = bytes.substr(pos, piece);
        while (!rest.empty()) {
            const std::size_t before = rest.size();
            const auto st = d.Feed(rest);
            FUZZ_CHECK(rest.size() <= before);
            FUZZ_CHECK(d.payload().size() <= max);
            FUZZ_CHECK(d.payload().capacity() <= 2 * max + 64);
            if (st == hs::Decoder::Status::NeedMore) {
                FUZZ_CHECK(rest.empty());
                continue;
            }
            seen.push_back({st, d.header(), st == hs::Decoder::Status::Message ? d.payload() : ""});
            if (st == hs::Decoder::Status::BadHeader) {
                std::string_view more("HS\x06\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
                FUZZ_CHECK(d.Feed(more) == hs::Decoder::Status::BadHeader);
                return seen;
            }
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::uint64_t max = data[0];
    const std::size_t piece = 1 + data[1] % 32;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::vector<Seen> whole = DecodeInPieces(bytes, max, bytes.size() + 1);
    const std::vector<Seen> split = DecodeInPieces(bytes, max, piece);
    FUZZ_CHECK(whole.size() == split.size());
    std::size_t offset = 0; // where the next message's bytes begin, while it can be told
    bool tracking = true;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Seen& a = whole[i];
        const Seen& b = split[i];
        FUZZ_CHECK(a.status == b.status);
        if (a.status == hs::Decoder::Status::BadHeader) break;
        FUZZ_CHECK(a.header.type == b.header.type && a.header.control == b.header.control &&
                   a.header.parameter == b.header.parameter && a.header.length == b.header.length);
        FUZZ_CHECK(a.payload == b.payload);
        if (a.status == hs::Decoder::Status::Message && tracking) {
            const std::string again = hs::Encode(static_cast<hs::Type>(a.header.type),
                                                 a.header.control, a.header.parameter, a.payload);
            FUZZ_CHECK(bytes.substr(offset, again.size()) == again);
            offset += again.size();
        } else {
            tracking = false; // a skipped payload may run past the end of the input
        }
    }
    return 0;
}

// The socket link's framing of a SCPI server's responses under arbitrary bytes: where the
// first response message ends, with definite-length blocks and quoted strings skipped.
//
// Properties: the end is 0 (incomplete) or one past a line feed inside the data; it
// depends on nothing after it (the message alone, or with more bytes behind it, ends at the
// same place); and no shorter prefix of the message is already a complete one, so a
// response that arrives in pieces is cut exactly where it is cut when it arrives whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "socket_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t end = simvisa::FindMessageEnd(bytes);
    if (end == 0) return 0;
    FUZZ_CHECK(end <= size);
    FUZZ_CHECK(bytes[end - 1] == '\n');
    const std::string_view message = bytes.substr(0, end);
    FUZZ_CHECK(simvisa::FindMessageEnd(message) == end);
    FUZZ_CHECK(simvisa::FindMessageEnd(std::string(message) + "#15\n\"\n\"x\n") == end);
    for (const std::size_t cut : {end - 1, end / 2, std::size_t{1}})
        FUZZ_CHECK(cut >= end || simvisa::FindMessageEnd(message.substr(0, cut)) == 0);
    return 0;
}

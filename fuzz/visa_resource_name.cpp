// The simulated VISA's resource-name grammar under arbitrary text.
//
// Property: every accepted name has a canonical spelling that is accepted as well, names the
// same resource, spells itself, and fits the description buffer of viFindRsrc; so every
// name a search lists can be opened.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "resource_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto name = simvisa::ParseResourceName(text);
    if (!name) return 0;
    FUZZ_CHECK(name->canonical.size() < VI_FIND_BUFLEN);
    const auto again = simvisa::ParseResourceName(name->canonical);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->canonical == name->canonical);
    FUZZ_CHECK(again->intfType == name->intfType && again->intfNum == name->intfNum);
    FUZZ_CHECK(again->rsrcClass == name->rsrcClass);
    return 0;
}

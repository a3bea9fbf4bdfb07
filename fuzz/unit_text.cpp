// The panel's engineering-unit texts under arbitrary text and arbitrary doubles. The first
// byte picks the kind (time, frequency, voltage, or plain); the rest is a text to parse,
// and, when it is at least eight bytes long, also the bit pattern of a double to format.
//
// Properties: parsing gives a finite value (saturated at the largest double), never
// infinity or NaN, which would go on to the instrument; formatting writes a terminated text
// inside the caller's 52 characters, and a finite value's text parses back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "panel/units.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const int kinds[] = {UNIT_TIME, UNIT_FREQUENCY, UNIT_VOLTAGE, 7};
    const int kind = kinds[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    FUZZ_CHECK(std::isfinite(ParseUnitValue(text.c_str(), kind)));

    if (text.size() >= sizeof(double)) {
        double value = 0.0;
        std::memcpy(&value, text.data(), sizeof value);
        char buf[kUnitTextSize + 8];
        std::memset(buf, 0x7E, sizeof buf);
        FormatUnitValue(value, kind, buf);
        FUZZ_CHECK(std::memchr(buf, '\0', kUnitTextSize) != nullptr);
        for (std::size_t i = kUnitTextSize; i < sizeof buf; ++i)
            FUZZ_CHECK(buf[i] == 0x7E);
        if (std::isfinite(value)) FUZZ_CHECK(std::isfinite(ParseUnitValue(buf, kind)));
    }
    return 0;
}

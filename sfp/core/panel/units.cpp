#include "panel/units.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipSpace(const char* p)
{
    while (IsSpace(*p))
        ++p;
    return p;
}

// A number near the largest double times a unit's factor ("1e303 MHz") leaves the finite
// range; it saturates there, as an out-of-range number does before the factor.
double SaturateFinite(double value)
{
    if (std::isinf(value)) return value > 0 ? DBL_MAX : -DBL_MAX;
    return value;
}

void Print(double number, const char* unit, char* buf)
{
    char num[40];
    FormatG(number, num, sizeof num);
    if (unit == nullptr) {
        std::snprintf(buf, kUnitTextSize, "%s", num);
    } else {
        std::snprintf(buf, kUnitTextSize, "%s %s", num, unit);
    }
}

} // namespace

void FormatG(double value, char* buf, std::size_t size)
{
    if (size == 0) return;
    // std::to_chars with an explicit precision formats exactly as printf's "%g" does in
    // the C locale, whatever locale the process runs in.
    char tmp[64];
    const auto res = std::to_chars(tmp, tmp + sizeof tmp - 1, value, std::chars_format::general, 6);
    std::size_t len = res.ec == std::errc() ? static_cast<std::size_t>(res.ptr - tmp) : 0;
    if (len >= size) len = size - 1;
    std::memcpy(buf, tmp, len);
    buf[len] = '\0';
}

CEngineeringUnit EngineeringUnit(double value, int kind)
{
    const double m = std::fabs(value);
    switch (kind) {
    // A value exactly on a threshold takes the larger unit.
    case UNIT_TIME:
        if (m < 1e-6) return {"ns", 1e9, false};
        if (m < 0.001) return {"us", 1e6, false};
        if (m < 1.0) return {"ms", 1000.0, false};
        return {"s", 1.0, false};
    case UNIT_FREQUENCY:
        if (m < 1000.0) return {"Hz", 1.0, false};
        if (m >= 1e6) return {"MHz", 1e6, true};
        return {"kHz", 1000.0, true};
    case UNIT_VOLTAGE:
        if (m >= 1.0) return {"V", 1.0, false};
        if (m >= 0.001) return {"mV", 1000.0, false};
        return {"uV", 1e6, false};
    default:
        return {nullptr, 1.0, false};
    }
}

void FormatUnitValue(double value, int kind, char* buf)
{
    const CEngineeringUnit unit = EngineeringUnit(value, kind);
    Print(unit.Apply(value), unit.text, buf);
}

double ParseLeadingDouble(const char* text)
{
    if (text == nullptr) return 0.0;
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // The longest prefix of the form digits [. digits] [e [sign] digits], with at least
    // one digit in the mantissa. An exponent without digits is not part of the number.
    const char* start = p;
    const char* q = p;
    std::size_t digits = 0;
    while (IsDigit(*q))
        ++q, ++digits;
    if (*q == '.') {
        ++q;
        while (IsDigit(*q))
            ++q, ++digits;
    }
    if (digits == 0) return 0.0;
    const char* mantissaEnd = q;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            while (IsDigit(*e))
                ++e;
            q = e;
        }
    }
    double value = 0.0;
    const auto res = std::from_chars(start, q, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: decide from the power of ten of the first significant
        // digit plus the exponent, without converting anything that could overflow.
        const char* point = static_cast<const char*>(std::memchr(start, '.', mantissaEnd - start));
        const long long intDigits = (point != nullptr ? point : mantissaEnd) - start;
        long long firstPower = 0;
        long long k = 0;
        for (const char* d = start; d < mantissaEnd; ++d) {
            if (*d == '.') continue;
            if (*d != '0') {
                firstPower = intDigits - 1 - k;
                break;
            }
            ++k;
        }
        long long exponent = 0;
        if (mantissaEnd < q) {
            const char* e = mantissaEnd + 1;
            bool expNegative = false;
            if (*e == '+' || *e == '-') expNegative = *e++ == '-';
            for (; e < q; ++e) {
                if (exponent < 1000000) exponent = exponent * 10 + (*e - '0');
            }
            if (expNegative) exponent = -exponent;
        }
        value = firstPower + exponent > 0 ? DBL_MAX : 0.0;
    } else if (res.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::int32_t ParseLeadingInt(const char* text)
{
    if (text == nullptr) return 0;
    const char* p = SkipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        if (value > kLimit) value = kLimit; // stays saturated, never overflows
        ++p;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double ParseUnitValue(const char* text, int kind)
{
    if (text == nullptr) return 0.0;
    struct Marker {
        const char* text;
        double factor;
        bool divide;
    };
    static constexpr Marker kTime[] = {
        {"ns", 1e-9, false}, {"us", 1e-6, false}, {"ms", 0.001, false}};
    static constexpr Marker kFrequency[] = {{"MHz", 1e6, false}, {"kHz", 1000.0, false}};
    static constexpr Marker kVoltage[] = {{"uV", 1e6, true}, {"mV", 1000.0, true}};

    const double number = ParseLeadingDouble(text);
    const Marker* begin = nullptr;
    const Marker* end = nullptr;
    switch (kind) {
    case UNIT_TIME:
        begin = std::begin(kTime), end = std::end(kTime);
        break;
    case UNIT_FREQUENCY:
        begin = std::begin(kFrequency), end = std::end(kFrequency);
        break;
    case UNIT_VOLTAGE:
        begin = std::begin(kVoltage), end = std::end(kVoltage);
        break;
    default:
        return number;
    }
    for (const Marker* m = begin; m != end; ++m) {
        if (std::strstr(text, m->text) != nullptr)
            return SaturateFinite(m->divide ? number / m->factor : number * m->factor);
    }
    return number;
}

#include "measure/measure_text.h"

#include "panel/units.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// The most decimals any text gets: beyond them a double carries no more information.
constexpr int kMaxDecimals = 15;

// Decimals that show a value down to step (a step of 0.000244 shows four: 0.0001 is the
// last place at or below the step).
int DecimalsFor(double step)
{
    if (!(step > 0.0) || !std::isfinite(step)) return -1;
    const int d = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return d < 0 ? 0 : (d > kMaxDecimals ? kMaxDecimals : d);
}

std::string Fixed(double value, int decimals)
{
    char buf[400];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return std::string();
    std::string text(buf, res.ptr);
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-')
        text.erase(0, 1); // "-0.000" is 0 to the digits shown
    return text;
}

// The shortest fixed-point text that reads back to the same double.
std::string Shortest(double value)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
}

int UnitKindOf(MeasureQuantity quantity)
{
    switch (quantity) {
    case QUANTITY_VOLTAGE:
        return UNIT_VOLTAGE;
    case QUANTITY_TIME:
        return UNIT_TIME;
    case QUANTITY_FREQUENCY:
        return UNIT_FREQUENCY;
    default:
        return -1;
    }
}

const char* SuffixOf(MeasureQuantity quantity)
{
    switch (quantity) {
    case QUANTITY_PERCENT:
        return "%";
    case QUANTITY_DEGREES:
        return "deg";
    default:
        return nullptr;
    }
}

} // namespace

std::string FormatMeasureValue(MeasureQuantity quantity, double value, double resolution)
{
    if (!std::isfinite(value)) return std::string();
    const int kind = UnitKindOf(quantity);
    std::string number;
    std::string unit;
    if (kind >= 0) {
        const CEngineeringUnit u = EngineeringUnit(value, kind);
        const double scaled = u.Apply(value);
        const int decimals = DecimalsFor(u.Apply(resolution));
        if (decimals < 0) {
            char buf[kUnitTextSize];
            FormatG(scaled, buf, sizeof buf);
            number = buf;
        } else {
            number = Fixed(scaled, decimals);
        }
        unit = u.text;
    } else {
        const int decimals = quantity == QUANTITY_COUNT ? 0 : DecimalsFor(resolution);
        if (decimals < 0) {
            char buf[kUnitTextSize];
            FormatG(value, buf, sizeof buf);
            number = buf;
        } else {
            number = Fixed(value, decimals);
        }
        if (const char* s = SuffixOf(quantity)) unit = s;
    }
    return unit.empty() ? number : number + " " + unit;
}

std::string FormatMeasurement(MeasureId id, const CMeasurement& m)
{
    if (!m.value) return m.reason != nullptr ? m.reason : "";
    if (id < 0 || id >= MEAS_COUNT) return std::string();
    return FormatMeasureValue(kMeasureInfo[id].quantity, *m.value, m.resolution);
}

std::string FormatMeasurePlain(double value, double resolution)
{
    if (!std::isfinite(value)) return std::string();
    const int decimals = DecimalsFor(resolution);
    return decimals < 0 ? Shortest(value) : Fixed(value, decimals);
}

// Engineering-unit text of periods, frequencies and voltages, and the integer text of
// sample counts. Both directions read and write a decimal point whatever the process
// locale, so the panel shows the same texts on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

enum UnitKind : int {
    UNIT_TIME = 0,
    UNIT_FREQUENCY = 1,
    UNIT_VOLTAGE = 2,
};

/// Every caller's buffer for FormatUnitValue holds this many characters.
constexpr std::size_t kUnitTextSize = 52;

/// Writes value with an engineering prefix ("%g" and a unit) into buf[kUnitTextSize].
void FormatUnitValue(double value, int kind, char* buf);
/// @brief The unit a value is written in ("us", "kHz", "mV"; text null for no kind of
/// ours) and how the value is brought into it.
struct CEngineeringUnit {
    const char* text;
    double factor;
    bool divide; // a unit larger than the base unit divides, so 2500 Hz is 2.5 kHz exactly
    double Apply(double value) const { return divide ? value / factor : value * factor; }
};
/// The unit FormatUnitValue writes value of kind in.
CEngineeringUnit EngineeringUnit(double value, int kind);
/// The value in base units that text denotes; 0 when it does not begin with a number.
double ParseUnitValue(const char* text, int kind);

/// The decimal number at the start of text (white space skipped); 0 when there is none.
/// Only decimal notation counts: "inf", "nan" and hexadecimal floats read as 0, and a
/// number beyond a double's range reads as the largest finite double of its sign.
double ParseLeadingDouble(const char* text);
/// The decimal integer at the start of text (white space skipped, optional sign), as the
/// sample-count edits are read; saturates at the 32-bit limits; 0 when there is none.
std::int32_t ParseLeadingInt(const char* text);
/// "%g" in the C locale (six significant digits).
void FormatG(double value, char* buf, std::size_t size);

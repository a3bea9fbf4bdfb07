// SCPI's data formats as the digitizer reads and writes them.
//
// Parameters. Decimal numbers (NR1/NR2/NR3) with an optional suffix: a multiplier
// (K, M = milli, MA = mega, U, N, P ...) followed by the setting's unit, S or V ("20 US",
// "500MV"); the character data MINimum, MAXimum and DEFault (the value after *RST). A count
// takes no suffix.
//
// Responses. Numbers go out as NR1 (integers) or NR3 with seven significant digits
// ("1.000000E-05"); a string goes out in double quotes, any '"' in it doubled. An IEEE 488.2
// definite-length arbitrary block is '#', one digit giving the number of length digits, the
// length in bytes, then the bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument.h"

namespace simdig {

// ---- lexical helpers

bool IsSpace(char c);
bool IsAlpha(char c);
bool IsDigit(char c);
char Upper(char c);
std::string_view Trim(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
/// Splits at `sep` outside quoted strings. An unbalanced quote leaves `balanced` false.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view s, char sep, bool& balanced);
/// Short form of a mnemonic: its leading capitals ("MINimum" -> "MIN").
std::string_view ShortForm(std::string_view longForm);

// ---- parameters

/// The unit a numeric parameter's suffix must end in.
enum class Unit { None, Seconds, Volts };

/// @brief A numeric parameter: a value, or MIN, MAX or DEF in its place.
struct Numeric {
    double value = 0.0;
    std::optional<Limit> limit;
};

/// Parses one numeric parameter; returns 0 or the SCPI error number.
int ParseNumeric(std::string_view text, Unit unit, Numeric& out);

// ---- responses

/// A real number as NR3 with seven significant digits.
std::string FormatReal(double v);
/// A string response: in double quotes, each '"' doubled.
std::string QuoteString(std::string_view text);
/// The size of a definite-length block that carries `bytes` data bytes.
std::size_t BlockSize(std::size_t bytes);
/// Starts a definite-length block of `bytes` data bytes: '#', the digit count and the
/// length. Room is reserved for the data and one byte more (the response's terminator).
std::string BeginBlock(std::size_t bytes);

} // namespace simdig

#include "scpi_formats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace simdig {
namespace {

struct Mnemonic {
    std::string_view longForm;
    Limit limit;
};
constexpr Mnemonic kLimitWords[] = {
    {"MINimum", Limit::Min},
    {"MAXimum", Limit::Max},
    {"DEFault", Limit::Def},
};

struct Multiplier {
    std::string_view text;
    double factor;
};
// SCPI suffix multipliers; note M is milli and MA is mega.
constexpr Multiplier kMultipliers[] = {
    {"", 1.0},   {"EX", 1e18}, {"PE", 1e15}, {"T", 1e12},  {"G", 1e9},   {"MA", 1e6},  {"K", 1e3},
    {"M", 1e-3}, {"U", 1e-6},  {"N", 1e-9},  {"P", 1e-12}, {"F", 1e-15}, {"A", 1e-18},
};

bool MatchesMnemonic(std::string_view word, std::string_view longForm)
{
    return EqualsNoCase(word, longForm) || EqualsNoCase(word, ShortForm(longForm));
}

} // namespace

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
}

// Splits at `sep` outside quoted strings. An unbalanced quote leaves `balanced` false.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view s, char sep, bool& balanced)
{
    std::vector<std::string_view> parts;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == sep) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    balanced = quote == 0;
    return parts;
}

std::string_view ShortForm(std::string_view longForm)
{
    std::size_t n = 0;
    while (n < longForm.size() && !std::islower(static_cast<unsigned char>(longForm[n])))
        ++n;
    return longForm.substr(0, n);
}

int ParseNumeric(std::string_view text, Unit unit, Numeric& out)
{
    text = Trim(text);
    if (text.empty()) return err::MissingParameter;
    if (text.front() == '"' || text.front() == '\'' || text.front() == '#') return err::DataType;
    if (IsAlpha(text.front())) {
        for (const Mnemonic& m : kLimitWords) {
            if (MatchesMnemonic(text, m.longForm)) {
                out.limit = m.limit;
                return 0;
            }
        }
        return err::IllegalParameterValue;
    }
    // Mantissa, then an exponent only when 'E' is followed by digits (else it is a suffix).
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0) return err::InvalidCharInNumber;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    std::string_view number = text.substr(0, i);
    if (number.front() == '+') number.remove_prefix(1); // from_chars takes no '+'
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) return err::DataOutOfRange;
    if (ec != std::errc() || end != number.data() + number.size()) return err::InvalidCharInNumber;

    std::string_view rest = text.substr(i);
    const bool spaced = !rest.empty() && IsSpace(rest.front());
    rest = Trim(rest);
    if (!std::all_of(rest.begin(), rest.end(), IsAlpha))
        return spaced ? err::Syntax : err::InvalidCharInNumber;
    if (!rest.empty()) {
        if (unit == Unit::None) return err::SuffixNotAllowed;
        const char unitLetter = unit == Unit::Seconds ? 'S' : 'V';
        if (Upper(rest.back()) != unitLetter) return err::InvalidSuffix;
        rest.remove_suffix(1);
        auto m = std::find_if(std::begin(kMultipliers), std::end(kMultipliers),
                              [rest](const Multiplier& x) { return EqualsNoCase(rest, x.text); });
        if (m == std::end(kMultipliers)) return err::InvalidSuffix;
        value *= m->factor;
    }
    out.value = value;
    return 0;
}

std::string FormatReal(double v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    std::string s(buf, res.ptr);
    std::replace(s.begin(), s.end(), 'e', 'E');
    return s;
}

std::string QuoteString(std::string_view text)
{
    std::string s = "\"";
    for (char c : text) {
        if (c == '"') s += '"';
        s += c;
    }
    s += '"';
    return s;
}

std::size_t BlockSize(std::size_t bytes) { return 2 + std::to_string(bytes).size() + bytes; }

std::string BeginBlock(std::size_t bytes)
{
    const std::string length = std::to_string(bytes);
    const std::string digits = std::to_string(length.size());
    // Built by appending only: GCC 12 at -O3 reports a false -Wrestrict overlap inside
    // libstdc++'s string replace, which "#" + text and assigning a literal go through.
    std::string block;
    block.reserve(BlockSize(bytes) + 1);
    block += '#';
    block += digits;
    block += length;
    return block;
}

} // namespace simdig

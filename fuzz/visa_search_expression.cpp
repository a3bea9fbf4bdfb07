// The simulated VISA's search expressions (the standard's regular-expression subset) under
// arbitrary text: the first line is the expression, every further line a resource name to
// match against it.
//
// Properties: compiling and matching end (the automaton runs in linear time, so a
// backtracking blow-up shows as a time-out); "?*" matches every non-empty name; a name
// made only of letters, digits and ':' matches itself used as an expression.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "search_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = text.find('\n');
    const std::string_view expression = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);

    static const auto any = simvisa::SearchExpression::Compile("?*");
    FUZZ_CHECK(any.has_value());
    const auto compiled = simvisa::SearchExpression::Compile(expression);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view name = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (compiled) compiled->Matches(name);
        if (!name.empty()) FUZZ_CHECK(any->Matches(name));
        const bool literal = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ':';
        });
        if (literal) {
            const auto self = simvisa::SearchExpression::Compile(name);
            FUZZ_CHECK(self.has_value() && self->Matches(name));
        }
    }
    return 0;
}

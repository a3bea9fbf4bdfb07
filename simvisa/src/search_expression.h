// The search expressions of viFindRsrc: the standard's regular-expression subset.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace simvisa {

/// @brief A compiled resource search expression such as "?*INSTR" or "(GPIB|VXI)?*".
class SearchExpression {
public:
    // nullopt when the text is not a valid expression (VI_ERROR_INV_EXPR).
    static std::optional<SearchExpression> Compile(std::string_view text);
    // True when the whole resource name matches, letters compared without regard to case.
    bool Matches(std::string_view resourceName) const;

private:
    explicit SearchExpression(std::regex re) : m_re(std::move(re)) {}
    std::regex m_re;
};

// The expression in ECMAScript syntax; nullopt for an invalid one. Exposed for tests.
std::optional<std::string> TranslateSearchExpression(std::string_view text);

}  // namespace simvisa

// The search expressions of viFindRsrc: the standard's regular-expression subset.
#pragma once

#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

namespace simvisa {

/// @brief A compiled resource search expression such as "?*INSTR" or "(GPIB|VXI)?*".
class SearchExpression {
public:
    // nullopt when the text is not a valid expression (VI_ERROR_INV_EXPR).
    static std::optional<SearchExpression> Compile(std::string_view text);
    // True when the whole resource name matches, letters compared without regard to case.
    bool Matches(std::string_view resourceName) const;

    /// @brief One state of the matching automaton.
    struct State {
        enum class Kind { Byte, Split, Match } kind = Kind::Byte;
        std::bitset<256> bytes; // Byte: the bytes that lead on to `next`
        int next = -1;
        int alt = -1; // Split: the second way on
    };

private:
    SearchExpression() = default;
    std::vector<State> m_states;
    int m_start = -1;
};

} // namespace simvisa

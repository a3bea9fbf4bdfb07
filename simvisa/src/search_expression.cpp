// The standard's search syntax, translated to an ECMAScript regular expression:
//   ?        any one character                 ->  .
//   \c       the character c itself            ->  \c (escaped)
//   [list]   one character of the list         ->  [list]   ([^list] for its complement)
//   *  +     0 or more / 1 or more of the preceding character or group
//   a|b      either whole expression           ->  a|b
//   (exp)    grouping
// Everything else is literal. The whole name must match, without regard to case. The optional
// attribute part of an expression ("{VI_ATTR_... == ...}") is not supported and is refused as
// an invalid expression rather than silently ignored.
#include "search_expression.h"

#include <cctype>

namespace simvisa {
namespace {

constexpr size_t kMaxExpressionLength = 1024;

bool IsEcmaSpecial(char c) {
    return c == '.' || c == '^' || c == '$';
}

}  // namespace

std::optional<std::string> TranslateSearchExpression(std::string_view text) {
    if (text.empty() || text.size() > kMaxExpressionLength) return std::nullopt;
    std::string out;
    bool canRepeat = false;      // a quantifier needs something before it
    bool emptyBranch = true;     // nothing yet since the start, a '(' or a '|'
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '?':
            out += '.';
            canRepeat = true;
            break;
        case '\\':
            if (i + 1 == text.size()) return std::nullopt;
            out += '\\';
            ++i;
            if (std::isalnum(static_cast<unsigned char>(text[i]))) out.pop_back();
            out += text[i];
            canRepeat = true;
            break;
        case '*':
        case '+':
            if (!canRepeat) return std::nullopt;
            out += c;
            canRepeat = false;
            break;
        case '[': {
            const size_t close = text.find(']', i + 2);
            if (close == std::string_view::npos) return std::nullopt;
            out += '[';
            size_t j = i + 1;
            if (text[j] == '^') {
                out += '^';
                ++j;
            }
            if (j == close) return std::nullopt;
            for (; j < close; ++j) {
                const char m = text[j];
                if (m == '\\' || m == '[' || m == '^') out += '\\';
                out += m;
            }
            out += ']';
            i = close;
            canRepeat = true;
            break;
        }
        case ']':
            return std::nullopt;
        case '(':
            out += "(?:";
            ++depth;
            canRepeat = false;
            emptyBranch = true;
            continue;
        case ')':
            if (depth == 0 || emptyBranch) return std::nullopt;
            --depth;
            out += ')';
            canRepeat = true;
            break;
        case '|':
            if (emptyBranch) return std::nullopt;
            out += '|';
            canRepeat = false;
            emptyBranch = true;
            continue;
        case '{':
        case '}':
        case ' ':
            return std::nullopt;
        default:
            if (IsEcmaSpecial(c)) out += '\\';
            out += c;
            canRepeat = true;
            break;
        }
        emptyBranch = false;
    }
    if (depth != 0 || emptyBranch) return std::nullopt;
    return out;
}

std::optional<SearchExpression> SearchExpression::Compile(std::string_view text) {
    const auto translated = TranslateSearchExpression(text);
    if (!translated) return std::nullopt;
    try {
        return SearchExpression(std::regex(*translated, std::regex::ECMAScript | std::regex::icase));
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
}

bool SearchExpression::Matches(std::string_view resourceName) const {
    return std::regex_match(resourceName.begin(), resourceName.end(), m_re);
}

}  // namespace simvisa

// The standard's search syntax:
//   ?        any one character
//   \c       the character c itself
//   [list]   one character of the list, ranges a-z allowed; [^list] one not in it
//   *  +     0 or more / 1 or more of the preceding character or group
//   a|b      either whole expression (VXI|GPIB means (VXI)|(GPIB))
//   (exp)    grouping
// Everything else is literal; the whole name must match, letters without regard to case.
// The optional attribute part of an expression ("{VI_ATTR_... == ...}") is not supported and
// is refused as an invalid expression rather than silently ignored.
//
// The expression becomes a small automaton (one state per character test, split states for
// | * +) that is run over the name with a set of current states, so matching takes time in
// proportion to name length times expression length whatever the expression.
#include "search_expression.h"

#include <algorithm>
#include <cctype>

namespace simvisa {
namespace {

constexpr size_t kMaxExpressionLength = 1024;
constexpr int kMaxNesting = 32;

using State = SearchExpression::State;

/// @brief A piece of automaton under construction: its entry and its loose ends.
struct Fragment {
    int start = -1;
    std::vector<std::pair<int, bool>> outs; // (state, true: its `alt`) still to be joined
};

class Compiler {
public:
    Compiler(std::string_view text, std::vector<State>& states) : m_text(text), m_states(states) {}

    std::optional<Fragment> Expression()
    {
        auto left = Sequence();
        if (!left) return std::nullopt;
        while (Peek() == '|') {
            ++m_pos;
            auto right = Sequence();
            if (!right) return std::nullopt;
            const int split = Add(State::Kind::Split);
            m_states[split].next = left->start;
            m_states[split].alt = right->start;
            left->start = split;
            left->outs.insert(left->outs.end(), right->outs.begin(), right->outs.end());
        }
        return left;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }

    int Finish(Fragment& f)
    {
        const int match = Add(State::Kind::Match);
        Join(f, match);
        return f.start;
    }

private:
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    int Add(State::Kind kind)
    {
        m_states.push_back(State{kind, {}, -1, -1});
        return static_cast<int>(m_states.size()) - 1;
    }

    void Join(const Fragment& f, int target)
    {
        for (const auto& [state, alt] : f.outs)
            (alt ? m_states[state].alt : m_states[state].next) = target;
    }

    static void AddByte(std::bitset<256>& set, unsigned char c)
    {
        set.set(c);
        set.set(static_cast<unsigned char>(std::tolower(c)));
        set.set(static_cast<unsigned char>(std::toupper(c)));
    }

    Fragment ByteState(const std::bitset<256>& bytes)
    {
        const int s = Add(State::Kind::Byte);
        m_states[s].bytes = bytes;
        return Fragment{s, {{s, false}}};
    }

    std::optional<Fragment> Sequence()
    {
        std::optional<Fragment> seq;
        while (!AtEnd() && Peek() != '|' && Peek() != ')') {
            auto piece = Repeated();
            if (!piece) return std::nullopt;
            if (!seq) {
                seq = std::move(piece);
            } else {
                Join(*seq, piece->start);
                seq->outs = std::move(piece->outs);
            }
        }
        return seq; // nullopt for an empty branch, which is not an expression
    }

    std::optional<Fragment> Repeated()
    {
        auto atom = Atom();
        if (!atom) return std::nullopt;
        const char q = Peek();
        if (q != '*' && q != '+') return atom;
        ++m_pos;
        if (Peek() == '*' || Peek() == '+') return std::nullopt; // nothing to repeat
        const int split = Add(State::Kind::Split);
        m_states[split].next = atom->start;
        Join(*atom, split);
        return Fragment{q == '*' ? split : atom->start, {{split, true}}};
    }

    std::optional<Fragment> Atom()
    {
        const char c = Peek();
        ++m_pos;
        std::bitset<256> bytes;
        switch (c) {
        case '?':
            bytes.set();
            return ByteState(bytes);
        case '\\':
            if (AtEnd()) return std::nullopt;
            AddByte(bytes, static_cast<unsigned char>(m_text[m_pos++]));
            return ByteState(bytes);
        case '[':
            return Class();
        case '(': {
            if (++m_depth > kMaxNesting) return std::nullopt;
            auto inner = Expression();
            if (!inner || Peek() != ')') return std::nullopt;
            ++m_pos;
            --m_depth;
            return inner;
        }
        case '*':
        case '+':
        case ']':
        case ')':
        case '{':
        case '}':
        case ' ':
        case '\0':
            return std::nullopt;
        default:
            AddByte(bytes, static_cast<unsigned char>(c));
            return ByteState(bytes);
        }
    }

    std::optional<Fragment> Class()
    {
        std::bitset<256> bytes;
        const bool negated = Peek() == '^';
        if (negated) ++m_pos;
        bool any = false;
        while (!AtEnd() && Peek() != ']') {
            unsigned char lo = static_cast<unsigned char>(m_text[m_pos++]);
            if (lo == '\\') {
                if (AtEnd()) return std::nullopt;
                lo = static_cast<unsigned char>(m_text[m_pos++]);
            }
            unsigned char hi = lo;
            if (Peek() == '-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] != ']') {
                hi = static_cast<unsigned char>(m_text[m_pos + 1]);
                m_pos += 2;
                if (hi < lo) return std::nullopt;
            }
            for (unsigned c = lo; c <= hi; ++c)
                AddByte(bytes, static_cast<unsigned char>(c));
            any = true;
        }
        if (AtEnd() || !any) return std::nullopt; // unclosed or empty list
        ++m_pos;
        if (negated) bytes.flip();
        return ByteState(bytes);
    }

    std::string_view m_text;
    std::vector<State>& m_states;
    size_t m_pos = 0;
    int m_depth = 0;
};

// Adds `s` and every state reachable from it without reading a byte.
void AddClosure(const std::vector<State>& states, int s, std::vector<int>& set,
                std::vector<char>& seen)
{
    std::vector<int> todo{s};
    while (!todo.empty()) {
        const int t = todo.back();
        todo.pop_back();
        if (t < 0 || seen[t]) continue;
        seen[t] = 1;
        if (states[t].kind == State::Kind::Split) {
            todo.push_back(states[t].alt);
            todo.push_back(states[t].next);
        } else {
            set.push_back(t);
        }
    }
}

} // namespace

std::optional<SearchExpression> SearchExpression::Compile(std::string_view text)
{
    if (text.empty() || text.size() > kMaxExpressionLength) return std::nullopt;
    SearchExpression expr;
    Compiler compiler(text, expr.m_states);
    auto whole = compiler.Expression();
    if (!whole || !compiler.AtEnd()) return std::nullopt;
    expr.m_start = compiler.Finish(*whole);
    return expr;
}

bool SearchExpression::Matches(std::string_view resourceName) const
{
    std::vector<int> current, next;
    std::vector<char> seen(m_states.size(), 0);
    AddClosure(m_states, m_start, current, seen);
    for (const char ch : resourceName) {
        const unsigned char c = static_cast<unsigned char>(ch);
        next.clear();
        std::fill(seen.begin(), seen.end(), 0);
        for (const int s : current) {
            if (m_states[s].kind == State::Kind::Byte && m_states[s].bytes.test(c))
                AddClosure(m_states, m_states[s].next, next, seen);
        }
        current.swap(next);
        if (current.empty()) return false;
    }
    for (const int s : current) {
        if (m_states[s].kind == State::Kind::Match) return true;
    }
    return false;
}

} // namespace simvisa

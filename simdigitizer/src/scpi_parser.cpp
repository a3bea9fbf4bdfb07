// The digitizer's SCPI engine: program messages in, response messages out. The data
// formats are in scpi_formats, the handler types in scpi_handler, the Q2718's commands in
// q2718_commands.
//
// Messages. A program message is everything up to a line feed, or up to the byte that
// carries END when the controller is on a bus that has it (a VISA write ends its last byte
// with END). Trailing white space and a carriage return before the line feed are ignored, so
// "\r\n" clients work too. A message holds message units separated by ';'. Each unit is a
// header, then white space and parameters separated by ','. Headers come in long form
// (SAMPLE:TIMER) or short form (SAMP:TIM), in any case; nodes in brackets in the command
// table may be left out, and a '#' in a node is a numeric suffix (SENSe2, FETCh1; 1 when
// left out). A unit without a leading ':' continues from the path of the previous one
// (SAMP:COUN 10;TIM 1e-6 sets SAMP:TIM); if the header is not found there, it is looked up
// from the root as well. Common commands (*IDN?) leave the path alone.
//
// Responses. Each answered query adds a response unit; the units of one program message
// are joined with ';' and the response message ends with '\n'.
//
// Errors. Every fault goes to the error queue with its standard SCPI number; nothing is ever
// answered in its place. A command error (-1xx: unknown header, bad syntax, wrong parameter
// type or count) abandons the rest of the program message, because the parser no longer
// trusts its place in it; execution errors (-2xx: out of range, no data) only cost their
// own unit. A unit that waits for the acquisition stops the message there; it resumes,
// from that unit, when the data are in.
//
// The output queue. A response message holds at most kMaxResponseBytes (2 MiB, '\n'
// included): three blocks of the longest acquisition fit, a fourth does not. The answer
// that would pass that bound is not added, and neither is any later answer of the same
// message, so the controller never gets a response with a hole in it; -430 "Query
// DEADLOCKED" is queued once for the message. That is IEEE 488.2's deadlock: the output
// queue is full while the message still has queries to run, and the device breaks it by
// discarding responses and parsing on (the rest of the message still runs, its queries
// without answers). -410 "Query INTERRUPTED" would say the controller sent a new message
// before reading, which it did not. A handler is told the room left, so that an answer that
// cannot fit need not even be built.
//
// Interruption. Before each message unit the parser asks whether a device clear or a stop
// is waiting; if so it drops the rest of the message and its response at once, so a long
// message never holds the instrument against either.
//
// Injected faults, per header (either form: "SAMP:COUN" and "SAMP:COUN?" are different
// headers): a silent query is parsed and never answered; an error is queued each time the
// header runs, after the command has done its work as usual; a late query makes the whole
// response message wait that long after the unit ran.
#include "scpi_parser.h"

#include <algorithm>
#include <charconv>
#include <span>

#include "q2718_commands.h"
#include "scpi_formats.h"
#include "scpi_handler.h"
#include "simdigitizer/digitizer.h"

namespace simdig {
namespace {

constexpr std::size_t kMaxMnemonic = 12; // SCPI's limit on a header mnemonic

struct PatternNode {
    std::string longForm;  // upper case, no '#'
    std::string shortForm; // upper case
    bool optional = false;
    bool suffix = false;
};

struct CompiledEntry {
    const HeaderEntry* entry;
    std::vector<PatternNode> nodes;
};

std::vector<PatternNode> CompilePattern(std::string_view pattern)
{
    std::vector<PatternNode> nodes;
    std::string name;
    bool optional = false;
    auto flush = [&] {
        if (name.empty()) return;
        PatternNode n;
        n.suffix = name.back() == '#';
        if (n.suffix) name.pop_back();
        n.shortForm = std::string(ShortForm(name));
        for (char& ch : name)
            ch = Upper(ch);
        n.longForm = name;
        n.optional = optional;
        nodes.push_back(std::move(n));
        name.clear();
    };
    for (char ch : pattern) {
        if (ch == '[') {
            flush();
            optional = true;
        } else if (ch == ']') {
            flush();
            optional = false;
        } else if (ch == ':') {
            flush();
        } else {
            name += ch;
        }
    }
    flush();
    return nodes;
}

const std::vector<CompiledEntry>& CommandTable()
{
    static const std::vector<CompiledEntry> table = [] {
        std::vector<CompiledEntry> t;
        for (const HeaderEntry& e : Q2718Commands())
            t.push_back({&e, CompilePattern(e.pattern)});
        return t;
    }();
    return table;
}

// One node of a received header: the mnemonic and its numeric suffix, if any.
struct HeaderNode {
    std::string_view name;
    std::optional<int> suffix;
};

bool NodeMatches(const PatternNode& p, const HeaderNode& h)
{
    if (h.suffix && !p.suffix) return false;
    return EqualsNoCase(h.name, p.longForm) || EqualsNoCase(h.name, p.shortForm);
}

bool MatchNodes(std::span<const PatternNode> pattern, std::span<const HeaderNode> header,
                int& suffix)
{
    if (pattern.empty()) return header.empty();
    const PatternNode& p = pattern.front();
    if (!header.empty() && NodeMatches(p, header.front()) &&
        MatchNodes(pattern.subspan(1), header.subspan(1), suffix)) {
        if (p.suffix) suffix = header.front().suffix.value_or(1);
        return true;
    }
    return p.optional && MatchNodes(pattern.subspan(1), header, suffix);
}

std::optional<MatchedHeader> Lookup(std::span<const HeaderNode> nodes, bool query)
{
    for (const CompiledEntry& c : CommandTable()) {
        int suffix = 1;
        if (c.entry->query == query && MatchNodes(c.nodes, nodes, suffix))
            return MatchedHeader{c.entry, suffix};
    }
    return std::nullopt;
}

// A received header split into nodes. `error` is 0 or the SCPI error number.
struct ParsedHeader {
    bool common = false;
    bool absolute = false;
    bool query = false;
    std::vector<HeaderNode> nodes;
    int error = 0;
};

ParsedHeader ParseHeader(std::string_view text)
{
    ParsedHeader h;
    if (!text.empty() && text.back() == '?') {
        h.query = true;
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '*') {
        h.common = true;
        const std::string_view letters = text.substr(1);
        if (letters.empty() || !std::all_of(letters.begin(), letters.end(), IsAlpha))
            h.error = err::Syntax;
        else if (text.size() > kMaxMnemonic)
            h.error = err::MnemonicTooLong;
        else
            h.nodes.push_back({text, std::nullopt});
        return h;
    }
    if (!text.empty() && text.front() == ':') {
        h.absolute = true;
        text.remove_prefix(1);
    }
    bool balanced = true;
    for (std::string_view node : SplitOutsideQuotes(text, ':', balanced)) {
        std::size_t letters = 0;
        while (letters < node.size() && (IsAlpha(node[letters]) || node[letters] == '_'))
            ++letters;
        const std::string_view digits = node.substr(letters);
        if (letters == 0 || !IsAlpha(node.front()) ||
            !std::all_of(digits.begin(), digits.end(), IsDigit)) {
            h.error = err::Syntax;
            return h;
        }
        if (letters > kMaxMnemonic) {
            h.error = err::MnemonicTooLong;
            return h;
        }
        HeaderNode n{node.substr(0, letters), std::nullopt};
        if (!digits.empty()) {
            int value = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec != std::errc() || end != digits.data() + digits.size()) {
                h.error = err::SuffixOutOfRange;
                return h;
            }
            n.suffix = value;
        }
        h.nodes.push_back(n);
    }
    return h;
}

bool IsHeaderChar(char c)
{
    return IsAlpha(c) || IsDigit(c) || c == ':' || c == '*' || c == '?' || c == '_';
}

// Where the unit that starts at `from` ends: at the next ';' outside quotes, else at the
// end of the message. `quote` is left non-zero when a quote is still open there.
std::size_t UnitEnd(std::string_view message, std::size_t from, char& quote)
{
    quote = 0;
    std::size_t end = from;
    for (; end < message.size(); ++end) {
        const char ch = message[end];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == ';') {
            break;
        }
    }
    return end;
}

// Matches a unit's header under the SCPI path rules and moves the path on: a unit without
// a leading ':' continues from the path, else (or when that finds nothing) from the root;
// common commands leave the path alone. `params` gets the parameter text. Returns 0 or the
// SCPI error number.
int ResolveUnit(std::string_view unit, std::vector<std::string_view>& path, MatchedHeader& match,
                std::string_view& params)
{
    std::size_t headerEnd = 0;
    while (headerEnd < unit.size() && !IsSpace(unit[headerEnd]))
        ++headerEnd;
    const std::string_view headerText = unit.substr(0, headerEnd);
    params = Trim(unit.substr(headerEnd));
    if (!std::all_of(headerText.begin(), headerText.end(), IsHeaderChar)) return err::Syntax;
    const ParsedHeader h = ParseHeader(headerText);
    if (h.error != 0) return h.error;
    std::optional<MatchedHeader> found;
    std::vector<HeaderNode> full;
    if (!h.common && !h.absolute && !path.empty()) {
        for (std::string_view p : path)
            full.push_back({p, std::nullopt});
        full.insert(full.end(), h.nodes.begin(), h.nodes.end());
        found = Lookup(full, h.query);
    }
    if (!found) {
        full = h.nodes;
        found = Lookup(full, h.query);
    }
    if (!found) return err::UndefinedHeader;
    if (!h.common) {
        // The current path: the header's nodes but the last, suffixes dropped (a suffix
        // belongs to the command that carried it).
        path.clear();
        for (std::size_t i = 0; i + 1 < full.size(); ++i)
            path.push_back(full[i].name);
    }
    match = *found;
    return 0;
}

// The short spelling of a matched header: the nodes that cannot be left out, and the one
// that carries the suffix, always with its number ("SENS1:VOLT:RANG", "FETC2?").
std::string Spelling(const MatchedHeader& header)
{
    std::string text;
    for (const PatternNode& node : CompilePattern(header.entry->pattern)) {
        if (node.optional && !node.suffix) continue;
        if (!text.empty()) text += ':';
        text += node.shortForm;
        if (node.suffix) text += std::to_string(header.suffix);
    }
    if (header.entry->query) text += '?';
    return text;
}

} // namespace

std::optional<MatchedHeader> MatchHeader(std::string_view header)
{
    header = Trim(header);
    if (header.empty() || !std::all_of(header.begin(), header.end(), IsHeaderChar))
        return std::nullopt;
    const ParsedHeader h = ParseHeader(header);
    if (h.error != 0) return std::nullopt;
    return Lookup(h.nodes, h.query);
}

std::optional<MatchedHeader> MatchQueryHeader(std::string_view header)
{
    const auto match = MatchHeader(header);
    if (!match || !IsQuery(*match)) return std::nullopt;
    return match;
}

bool IsQuery(const MatchedHeader& header) { return header.entry->query; }

std::optional<std::string> CanonicalHeader(std::string_view header)
{
    const auto match = MatchHeader(header);
    if (!match) return std::nullopt;
    return Spelling(*match);
}

std::vector<std::string> MessageHeaders(std::string_view bytes)
{
    std::vector<std::string> headers;
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        const std::string_view message = bytes.substr(0, nl);
        bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
        std::vector<std::string_view> path;
        for (std::size_t pos = 0; pos <= message.size();) {
            char quote = 0;
            const std::size_t end = UnitEnd(message, pos, quote);
            const std::string_view unit = Trim(message.substr(pos, end - pos));
            pos = end + 1;
            MatchedHeader match;
            std::string_view params;
            if (unit.empty()) continue;
            if (ResolveUnit(unit, path, match, params) != 0) break; // the device stops there too
            headers.push_back(Spelling(match));
        }
    }
    return headers;
}

// ---------------------------------------------------------------- the parser

Parser::Progress Parser::Begin(std::string message, Clock::time_point now)
{
    Cancel();
    m_strMessage = std::move(message);
    return Run(now);
}

Parser::Progress Parser::Resume(Clock::time_point now)
{
    if (!m_bWaiting) return Progress::Done;
    return Run(now);
}

void Parser::Cancel()
{
    // Released, not just cleared: a large message or response keeps no memory.
    Release(m_strMessage);
    m_nPos = 0;
    m_path = {};
    Release(m_strResponse);
    m_nAnswers = 0;
    m_bFull = false;
    m_tDue = Clock::time_point::min();
    m_bWaiting = false;
}

std::string Parser::TakeResponse()
{
    if (m_bWaiting || m_nAnswers == 0) return {};
    std::string response = std::move(m_strResponse);
    response += '\n';
    Release(m_strResponse);
    m_nAnswers = 0;
    return response;
}

const CompiledFault* Parser::FaultFor(const MatchedHeader& header) const
{
    if (m_pFaults == nullptr) return nullptr;
    const auto it = std::find_if(m_pFaults->begin(), m_pFaults->end(),
                                 [&](const CompiledFault& f) { return f.header == header; });
    return it == m_pFaults->end() ? nullptr : &*it;
}

// Bytes the next answer may take: the bound less what is there, a ';' before it and the
// terminator after it.
std::size_t Parser::Room() const
{
    const std::size_t used = m_strResponse.size() + (m_nAnswers > 0 ? 1 : 0) + 1;
    return m_bFull || used >= kMaxResponseBytes ? 0 : kMaxResponseBytes - used;
}

void Parser::AddAnswer(std::optional<std::string>& answer, bool tooBig, const CompiledFault* fault,
                       Clock::time_point now)
{
    if (!tooBig && answer && answer->size() <= Room()) {
        if (m_nAnswers++ == 0) {
            m_strResponse = std::move(*answer);
        } else {
            m_strResponse += ';';
            m_strResponse += *answer;
        }
        if (fault && fault->answerDelay.count() > 0)
            m_tDue = std::max(m_tDue, now + fault->answerDelay);
        return;
    }
    if (!m_bFull) {
        m_bFull = true;
        m_instrument.Errors().Push(err::QueryDeadlocked);
    }
}

Parser::Progress Parser::Run(Clock::time_point now)
{
    m_bWaiting = false;
    const std::string_view message = m_strMessage;
    while (m_nPos <= message.size()) {
        if (m_interrupted && m_interrupted()) {
            Cancel();
            return Progress::Interrupted;
        }
        char quote = 0;
        const std::size_t end = UnitEnd(message, m_nPos, quote);
        const std::string_view unit = Trim(message.substr(m_nPos, end - m_nPos));
        const std::size_t next = end + 1;

        if (unit.empty()) { // "*RST;" and ";;" are harmless
            m_nPos = next;
            continue;
        }
        m_instrument.Update(now);
        if (quote) {
            m_instrument.Errors().Push(err::Syntax);
            break;
        }
        const std::vector<std::string_view> pathBefore = m_path;
        MatchedHeader match;
        std::string_view paramText;
        if (const int e = ResolveUnit(unit, m_path, match, paramText)) {
            m_instrument.Errors().Push(e);
            break;
        }
        const CompiledFault* fault = FaultFor(match);
        if (fault && fault->silent) {
            // Parsed, and that is all a silent query ever gets (but its injected error).
            if (fault->error) m_instrument.Errors().Push(fault->error->first, fault->error->second);
            m_nPos = next;
            continue;
        }
        Context ctx{m_instrument, match.suffix, {}, now, Room(), std::nullopt};
        if (!paramText.empty()) {
            bool balanced = true;
            ctx.params = SplitOutsideQuotes(paramText, ',', balanced);
            if (std::any_of(ctx.params.begin(), ctx.params.end(),
                            [](std::string_view p) { return Trim(p).empty(); })) {
                m_instrument.Errors().Push(err::Syntax);
                break;
            }
        }
        const Outcome outcome = match.entry->handler(ctx);
        if (outcome == Outcome::Wait) {
            m_path = pathBefore; // the unit runs again from where it started
            m_bWaiting = true;
            return Progress::Waiting;
        }
        if (fault && fault->error)
            m_instrument.Errors().Push(fault->error->first, fault->error->second);
        if (ctx.answer || ctx.tooBig) AddAnswer(ctx.answer, ctx.tooBig, fault, now);
        if (outcome == Outcome::Abandon) break;
        m_nPos = next;
    }
    m_nPos = message.size() + 1;
    Release(m_strMessage);
    m_path = {};
    return Progress::Done;
}

} // namespace simdig

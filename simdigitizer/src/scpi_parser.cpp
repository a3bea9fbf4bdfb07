// The Q2718's SCPI parser.
//
// Messages. A program message is everything up to a line feed, or up to the byte that
// carries END when the controller is on a bus that has it (a VISA write ends its last byte
// with END). Trailing white space and a carriage return before the line feed are ignored, so
// "\r\n" clients work too. A message holds message units separated by ';'. Each unit is a
// header, then white space and parameters separated by ','. Headers come in long form
// (SAMPLE:TIMER) or short form (SAMP:TIM), in any case; nodes in brackets in the table
// below may be left out, and a '#' in a node is a numeric suffix (SENSe2, FETCh1; 1 when
// left out). A unit without a leading ':' continues from the path of the previous one
// (SAMP:COUN 10;TIM 1e-6 sets SAMP:TIM); if the header is not found there, it is looked up
// from the root as well. Common commands (*IDN?) leave the path alone.
//
// Parameters. Decimal numbers (NR1/NR2/NR3) with an optional suffix: a multiplier
// (K, M = milli, MA = mega, U, N, P ...) followed by the setting's unit, S or V ("20 US",
// "500MV"); the character data MINimum, MAXimum and DEFault (the value after *RST). A count
// takes no suffix. Settings queries accept MIN/MAX/DEF too and then answer that limit.
//
// Responses. Each answered query adds a response unit; the units of one program message
// are joined with ';' and the response message ends with '\n'. Numbers go out as NR1
// (integers) or NR3 with seven significant digits ("1.000000E-05"); the error queue answers
// <number>,"<text>" with any '"' in the text doubled. FETCh<n>? answers an IEEE 488.2
// definite-length arbitrary block: '#', one digit giving the number of length digits, the
// length in bytes, then the samples as big-endian two's-complement 16-bit codes, +-32767 for
// +- the channel's range (clipped there), oldest sample first.
//
// Errors. Every fault goes to the error queue with its standard SCPI number; nothing is ever
// answered in its place. A command error (-1xx: unknown header, bad syntax, wrong parameter
// type or count) abandons the rest of the program message, because the parser no longer
// trusts its place in it; execution errors (-2xx: out of range, no data) only cost their
// own unit. A fetch while an acquisition runs, and *OPC? then, wait for its end: the
// message stops there and resumes when the data are in. A fetch with no acquisition, or
// after the settings changed, queues -230 and answers nothing, so the controller times out
// and then finds the reason in the error queue.
//
// The output queue. A response message holds at most kMaxResponseBytes (2 MiB, '\n'
// included): three blocks of the longest acquisition fit, a fourth does not. The answer
// that would pass that bound is not added, and neither is any later answer of the same
// message, so the controller never gets a response with a hole in it; -430 "Query
// DEADLOCKED" is queued once for the message. That is IEEE 488.2's deadlock: the output
// queue is full while the message still has queries to run, and the device breaks it by
// discarding responses and parsing on (the rest of the message still runs, its queries
// without answers). -410 "Query INTERRUPTED" would say the controller sent a new message
// before reading, which it did not. A FETCh? that cannot fit does not even compute its
// samples, so an acquisition costs only what is delivered.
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
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <span>

#include "simdigitizer/digitizer.h"

namespace simdig {
namespace {

// ---------------------------------------------------------------- lexical helpers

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

// ---------------------------------------------------------------- parameters

enum class Unit { None, Seconds, Volts };

struct Numeric {
    double value = 0.0;
    std::optional<Limit> limit; // MIN, MAX or DEF instead of a number
};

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

// Short form of a mnemonic: its leading capitals ("MINimum" -> "MIN").
std::string_view ShortForm(std::string_view longForm)
{
    std::size_t n = 0;
    while (n < longForm.size() && !std::islower(static_cast<unsigned char>(longForm[n])))
        ++n;
    return longForm.substr(0, n);
}

bool MatchesMnemonic(std::string_view word, std::string_view longForm)
{
    return EqualsNoCase(word, longForm) || EqualsNoCase(word, ShortForm(longForm));
}

// Parses one numeric parameter; returns 0 or the SCPI error number.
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

// ---------------------------------------------------------------- response formatting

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

// The size of a definite-length block of `count` codes: '#', a digit, the length, the data.
std::size_t BlockSize(long count)
{
    const std::size_t bytes = static_cast<std::size_t>(count) * 2;
    return 2 + std::to_string(bytes).size() + bytes;
}

// One channel of the last acquisition as a definite-length block, its samples computed
// now. One byte more is reserved for the response's terminator.
std::string DefiniteLengthBlock(const Instrument& inst, int channel)
{
    const std::string length = std::to_string(static_cast<std::size_t>(inst.Count()) * 2);
    const std::string digits = std::to_string(length.size());
    // Built by appending only: GCC 12 at -O3 reports a false -Wrestrict overlap inside
    // libstdc++'s string replace, which "#" + text and assigning a literal go through.
    std::string block;
    block.reserve(BlockSize(inst.Count()) + 1);
    block += '#';
    block += digits;
    block += length;
    inst.ComputeCodes(channel, [&block](std::int16_t code) {
        const auto u = static_cast<std::uint16_t>(code);
        block += static_cast<char>(u >> 8);
        block += static_cast<char>(u & 0xFF);
    });
    return block;
}

// ---------------------------------------------------------------- command handlers

enum class Outcome { Done, Wait, Abandon };

// What a handler gets: the instrument, the unit's suffix and parameters, the room left in
// the response, and a place for its answer (left empty by commands, and by queries that
// have nothing to say). A query whose answer would not fit the room may say so in `tooBig`
// instead of building it.
struct Context {
    Instrument& inst;
    int suffix;
    std::vector<std::string_view> params;
    Clock::time_point now;
    std::size_t room;
    std::optional<std::string> answer;
    bool tooBig = false;
};

// Queues the error; says whether the message is to be abandoned (command errors).
Outcome Fail(Context& c, int code)
{
    c.inst.Errors().Push(code);
    return code <= -100 && code > -200 ? Outcome::Abandon : Outcome::Done;
}

// nullopt when the unit has between `min` and `max` parameters, else the failed outcome.
std::optional<Outcome> CheckParams(Context& c, std::size_t min, std::size_t max)
{
    if (c.params.size() < min) return Fail(c, err::MissingParameter);
    if (c.params.size() > max) return Fail(c, err::ParameterNotAllowed);
    return std::nullopt;
}

bool ChannelOk(Context& c, Outcome& outcome)
{
    if (c.suffix >= 1 && c.suffix <= kChannels) return true;
    outcome = Fail(c, err::SuffixOutOfRange);
    return false;
}

// A settings query with an optional MIN/MAX/DEF: which limit was asked for, if any.
bool LimitParam(Context& c, std::optional<Limit>& limit, Outcome& outcome)
{
    if (auto bad = CheckParams(c, 0, 1)) {
        outcome = *bad;
        return false;
    }
    if (c.params.empty()) return true;
    Numeric n;
    const int e = ParseNumeric(c.params[0], Unit::None, n);
    if (e == 0 && !n.limit) {
        outcome = Fail(c, err::ParameterNotAllowed);
        return false;
    }
    if (e != 0) {
        outcome = Fail(c, e);
        return false;
    }
    limit = n.limit;
    return true;
}

Outcome Idn(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.answer = c.inst.Identity();
    return Outcome::Done;
}

Outcome Rst(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.inst.Reset();
    return Outcome::Done;
}

Outcome Cls(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.inst.Errors().Clear();
    c.inst.Errors().ClearEsr();
    return Outcome::Done;
}

Outcome Tst(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.answer = std::to_string(c.inst.SelfTest());
    return Outcome::Done;
}

Outcome Opc(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.inst.ArmOperationComplete(c.now);
    return Outcome::Done;
}

Outcome OpcQuery(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    if (c.inst.Running(c.now)) return Outcome::Wait;
    c.answer.emplace(1, '1'); // not "= \"1\"": see DefiniteLengthBlock
    return Outcome::Done;
}

Outcome EsrQuery(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.answer = std::to_string(c.inst.Errors().ReadAndClearEsr());
    return Outcome::Done;
}

Outcome Ese(Context& c)
{
    if (auto bad = CheckParams(c, 1, 1)) return *bad;
    Numeric n;
    if (const int e = ParseNumeric(c.params[0], Unit::None, n)) return Fail(c, e);
    if (n.limit) return Fail(c, err::DataType);
    if (!(n.value >= -0.5 && n.value < 255.5)) return Fail(c, err::DataOutOfRange);
    c.inst.SetEventEnable(static_cast<unsigned>(n.value + 0.5));
    return Outcome::Done;
}

Outcome EseQuery(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.answer = std::to_string(c.inst.EventEnable());
    return Outcome::Done;
}

Outcome StbQuery(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.answer = std::to_string(c.inst.StatusByte());
    return Outcome::Done;
}

Outcome ErrorQuery(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    const ErrorQueue::Entry e = c.inst.Errors().Pop();
    c.answer = std::to_string(e.code) + "," + QuoteString(e.text);
    return Outcome::Done;
}

Outcome ErrorCountQuery(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.answer = std::to_string(c.inst.Errors().Count());
    return Outcome::Done;
}

Outcome VersionQuery(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.answer = "1999.0";
    return Outcome::Done;
}

Outcome Count(Context& c)
{
    if (auto bad = CheckParams(c, 1, 2)) return *bad;
    Numeric count;
    if (const int e = ParseNumeric(c.params[0], Unit::None, count)) return Fail(c, e);
    if (count.limit) count.value = static_cast<double>(Instrument::CountLimit(*count.limit));
    std::optional<double> pre;
    if (c.params.size() == 2) {
        Numeric p;
        if (const int e = ParseNumeric(c.params[1], Unit::None, p)) return Fail(c, e);
        // MAX means count - 1 of the count being set, not of the current one.
        pre = !p.limit ? p.value : *p.limit == Limit::Max ? count.value - 1.0 : 0.0;
    }
    c.inst.SetCount(count.value, pre);
    return Outcome::Done;
}

Outcome CountQuery(Context& c)
{
    std::optional<Limit> limit;
    Outcome o = Outcome::Done;
    if (!LimitParam(c, limit, o)) return o;
    c.answer = limit ? std::to_string(Instrument::CountLimit(*limit))
                     : std::to_string(c.inst.Count()) + "," + std::to_string(c.inst.PreTrigger());
    return Outcome::Done;
}

Outcome Timer(Context& c)
{
    if (auto bad = CheckParams(c, 1, 1)) return *bad;
    Numeric n;
    if (const int e = ParseNumeric(c.params[0], Unit::Seconds, n)) return Fail(c, e);
    c.inst.SetPeriod(n.limit ? Instrument::PeriodLimit(*n.limit) : n.value);
    return Outcome::Done;
}

Outcome TimerQuery(Context& c)
{
    std::optional<Limit> limit;
    Outcome o = Outcome::Done;
    if (!LimitParam(c, limit, o)) return o;
    c.answer = FormatReal(limit ? Instrument::PeriodLimit(*limit) : c.inst.Period());
    return Outcome::Done;
}

Outcome Range(Context& c)
{
    Outcome o = Outcome::Done;
    if (!ChannelOk(c, o)) return o;
    if (auto bad = CheckParams(c, 1, 1)) return *bad;
    Numeric n;
    if (const int e = ParseNumeric(c.params[0], Unit::Volts, n)) return Fail(c, e);
    c.inst.SetRange(c.suffix, n.limit ? Instrument::RangeLimit(*n.limit) : n.value);
    return Outcome::Done;
}

Outcome RangeQuery(Context& c)
{
    Outcome o = Outcome::Done;
    if (!ChannelOk(c, o)) return o;
    std::optional<Limit> limit;
    if (!LimitParam(c, limit, o)) return o;
    c.answer = FormatReal(limit ? Instrument::RangeLimit(*limit) : c.inst.Range(c.suffix));
    return Outcome::Done;
}

Outcome Init(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.inst.Initiate(c.now);
    return Outcome::Done;
}

Outcome Abort(Context& c)
{
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    c.inst.Abort();
    return Outcome::Done;
}

Outcome FetchQuery(Context& c)
{
    Outcome o = Outcome::Done;
    if (!ChannelOk(c, o)) return o;
    if (auto bad = CheckParams(c, 0, 0)) return *bad;
    if (c.inst.Running(c.now)) return Outcome::Wait;
    if (!c.inst.DataReady(c.now)) return Fail(c, err::DataStale);
    if (BlockSize(c.inst.Count()) > c.room)
        c.tooBig = true;
    else
        c.answer = DefiniteLengthBlock(c.inst, c.suffix);
    return Outcome::Done;
}

} // namespace

// ---------------------------------------------------------------- the command table

using Handler = Outcome (*)(Context&);

struct HeaderEntry {
    std::string_view pattern; // SCPI notation: [optional] nodes, '#' = numeric suffix
    bool query;
    Handler handler;
};

namespace {

constexpr HeaderEntry kCommands[] = {
    {"*IDN", true, Idn},
    {"*RST", false, Rst},
    {"*CLS", false, Cls},
    {"*TST", true, Tst},
    {"*OPC", false, Opc},
    {"*OPC", true, OpcQuery},
    {"*ESR", true, EsrQuery},
    {"*ESE", false, Ese},
    {"*ESE", true, EseQuery},
    {"*STB", true, StbQuery},
    {"SYSTem:ERRor[:NEXT]", true, ErrorQuery},
    {"SYSTem:ERRor:COUNt", true, ErrorCountQuery},
    {"SYSTem:VERSion", true, VersionQuery},
    {"SAMPle:COUNt", false, Count},
    {"SAMPle:COUNt", true, CountQuery},
    {"SAMPle:TIMer", false, Timer},
    {"SAMPle:TIMer", true, TimerQuery},
    {"[SENSe#:]VOLTage[:DC]:RANGe[:UPPer]", false, Range},
    {"[SENSe#:]VOLTage[:DC]:RANGe[:UPPer]", true, RangeQuery},
    {"INITiate[:IMMediate]", false, Init},
    {"ABORt", false, Abort},
    {"FETCh#", true, FetchQuery},
};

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
        for (const HeaderEntry& e : kCommands)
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

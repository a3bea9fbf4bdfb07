// The Q2718's commands and their handlers.
//
// Common commands of IEEE 488.2 (*IDN?, *RST, *CLS, *TST?, *OPC, *ESR?, *ESE, *STB?), the
// error queue (SYSTem:ERRor?, which answers <number>,"<text>"), and the instrument's own:
// sample count with its pre-trigger count, sample period, range per channel, INITiate,
// ABORt and FETCh<n>?. Settings queries accept MIN/MAX/DEF too and then answer that limit.
//
// A fetch while an acquisition runs, and *OPC? then, wait for its end: the message stops
// there and resumes when the data are in. A fetch with no acquisition, or after the
// settings changed, queues -230 and answers nothing, so the controller times out and then
// finds the reason in the error queue. FETCh<n>? answers a definite-length block of the
// samples as big-endian two's-complement 16-bit codes, +-32767 for +- the channel's range
// (clipped there), oldest sample first; one that would not fit the response does not even
// compute its samples, so an acquisition costs only what is delivered.
#include "q2718_commands.h"

#include <cstdint>

#include "scpi_formats.h"

namespace simdig {
namespace {

// The data bytes of one channel's block: two per sample.
std::size_t BlockBytes(const Instrument& inst)
{
    return static_cast<std::size_t>(inst.Count()) * 2;
}

bool ChannelOk(Context& c, Outcome& outcome)
{
    if (c.suffix >= 1 && c.suffix <= kChannels) return true;
    outcome = Fail(c, err::SuffixOutOfRange);
    return false;
}

// One channel of the last acquisition as a definite-length block, its samples computed now.
std::string DefiniteLengthBlock(const Instrument& inst, int channel)
{
    std::string block = BeginBlock(BlockBytes(inst));
    const std::size_t header = block.size();
    block.resize(header + BlockBytes(inst));
    char* out = block.data() + header;
    inst.ComputeCodes(channel, [&out](const std::int16_t* codes, std::size_t n) {
        char* const bytes = out; // big-endian, two bytes a sample
        for (std::size_t i = 0; i < n; ++i) {
            const auto u = static_cast<std::uint16_t>(codes[i]);
            bytes[2 * i] = static_cast<char>(u >> 8);
            bytes[2 * i + 1] = static_cast<char>(u & 0xFF);
        }
        out += 2 * n;
    });
    return block;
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
    c.answer.emplace(1, '1'); // not "= \"1\"": see BeginBlock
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
    if (BlockSize(BlockBytes(c.inst)) > c.room)
        c.tooBig = true;
    else
        c.answer = DefiniteLengthBlock(c.inst, c.suffix);
    return Outcome::Done;
}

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

} // namespace

std::span<const HeaderEntry> Q2718Commands() { return kCommands; }

} // namespace simdig

#include "capture_options.h"

#include "panel/pan1_obj.h"
#include "panel/units.h"

#include <charconv>
#include <cstring>
#include <string_view>

const char kCaptureUsage[] =
    "Usage: mtq2718-capture [-a RESOURCE] [-n] [-r] [--count N] [--period TEXT]\n"
    "                       [--range1 TEXT] [--range2 TEXT] [--channels 1|2|1,2]\n"
    "                       [--readings K] [--interval TEXT] [-o FILE|-] [--allow-emulated]\n"
    "                       [--trace FILE|-]\n"
    "Takes readings from an MT Q2718 digitizer and writes them as CSV.\n"
    "\n"
    "  -a RESOURCE       connect to the VISA resource RESOURCE without a search\n"
    "  -n                no identification: choose among all resources found\n"
    "  -r                reset the instrument when the driver session is opened\n"
    "  --count N         sample count, 1 to 20000 (default: the instrument's)\n"
    "  --period TEXT     sample period, e.g. \"10 us\" (default: the instrument's)\n"
    "  --range1 TEXT     channel 1 range, e.g. \"8 V\" (default: the instrument's)\n"
    "  --range2 TEXT     channel 2 range\n"
    "  --channels LIST   channels in the readings: 1, 2 or 1,2 (default: 1,2)\n"
    "  --readings K      take K readings, one after the other (default: 1)\n"
    "  --interval TEXT   from the start of one reading to the next, e.g. \"1 s\" (default: 0)\n"
    "  -o FILE           write the CSV to FILE, replaced only once complete; - (the\n"
    "                    default) is standard output\n"
    "  --allow-emulated  take the emulated instrument's readings when no instrument is reached\n"
    "  --trace FILE      write one line per driver call to FILE (- for standard error): its\n"
    "                    arguments, status and duration; also MTQ2718SFP_TRACE=FILE\n"
    "  -h, --help        print this text\n"
    "  --version         print the version\n"
    "\n"
    "The instrument coerces what it is given; the CSV holds the values it reported, and a\n"
    "note on standard error says when one differs from the value given.\n"
    "Exit status: 0 success, 1 the output could not be written, 2 bad arguments,\n"
    "3 no instrument reached (or none chosen), 4 instrument failure, 130 interrupted.\n";

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number at the start of text: [sign] digits [. digits]
// [e [sign] digits], at least one digit in the mantissa; 0 when there is none.
std::size_t NumberLength(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < text.size() && IsDigit(text[e])) {
            while (e < text.size() && IsDigit(text[e]))
                ++e;
            i = e;
        }
    }
    return i;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool ParseInt(const std::string& text, std::int32_t low, std::int32_t high, std::int32_t& value)
{
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto res = std::from_chars(text.data(), end, v);
    if (res.ec != std::errc() || res.ptr != end || v < low || v > high) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// The options that take a value, by every name they go by.
enum class Opt {
    Resource,
    Count,
    Period,
    Range1,
    Range2,
    Channels,
    Readings,
    Interval,
    Output,
    Trace
};

struct ValueOption {
    const char* name;
    Opt opt;
};

constexpr ValueOption kValueOptions[] = {
    {"-a", Opt::Resource},         {"--count", Opt::Count},       {"--period", Opt::Period},
    {"--range1", Opt::Range1},     {"--range2", Opt::Range2},     {"--channels", Opt::Channels},
    {"--readings", Opt::Readings}, {"--interval", Opt::Interval}, {"-o", Opt::Output},
    {"--trace", Opt::Trace},
};

bool Apply(Opt opt, const std::string& name, const std::string& value, CCaptureOptions& o,
           std::string& error)
{
    double seconds = 0.0;
    double volts = 0.0;
    switch (opt) {
    case Opt::Resource:
        // A VISA resource name has no spaces; the panel's command line ends it at one.
        if (value.empty() || value.find(' ') != std::string::npos) {
            error = name + " needs a resource name without spaces";
            return false;
        }
        o.resource = value;
        return true;
    case Opt::Count: {
        std::int32_t n = 0;
        if (!ParseInt(value, 1, kSampleBufferSize, n)) {
            error = name + " must be a whole number from 1 to " +
                    std::to_string(kSampleBufferSize) + ", not \"" + value + "\"";
            return false;
        }
        o.count = n;
        return true;
    }
    case Opt::Period:
    case Opt::Interval:
        if (!ParseUnitText(value, UNIT_TIME, seconds) || (opt == Opt::Interval && seconds < 0.0)) {
            error = name + " must be a time such as \"10 us\" or \"1 s\", not \"" + value + "\"";
            return false;
        }
        if (opt == Opt::Period) {
            o.period = value;
        } else {
            o.interval = seconds;
        }
        return true;
    case Opt::Range1:
    case Opt::Range2:
        if (!ParseUnitText(value, UNIT_VOLTAGE, volts)) {
            error =
                name + " must be a voltage such as \"8 V\" or \"500 mV\", not \"" + value + "\"";
            return false;
        }
        (opt == Opt::Range1 ? o.range1 : o.range2) = value;
        return true;
    case Opt::Channels:
        if (value == "1" || value == "2" || value == "1,2" || value == "2,1") {
            o.ch1 = value != "2";
            o.ch2 = value != "1";
            return true;
        }
        error = name + " must be 1, 2 or 1,2, not \"" + value + "\"";
        return false;
    case Opt::Readings:
        if (!ParseInt(value, 1, kMaxCaptureReadings, o.readings)) {
            error = name + " must be a whole number from 1 to " +
                    std::to_string(kMaxCaptureReadings) + ", not \"" + value + "\"";
            return false;
        }
        return true;
    case Opt::Output:
        if (value.empty()) {
            error = name + " needs a file name, or - for standard output";
            return false;
        }
        o.output = value;
        return true;
    case Opt::Trace:
        if (value.empty()) {
            error = name + " needs a file name, or - for standard error";
            return false;
        }
        o.trace = value;
        return true;
    }
    return false;
}

} // namespace

bool ParseUnitText(const std::string& text, int kind, double& value)
{
    static constexpr const char* kTimeUnits[] = {"", "s", "ms", "us", "ns"};
    static constexpr const char* kVoltageUnits[] = {"", "V", "mV", "uV"};
    const std::string_view t = Trim(text);
    const std::size_t n = NumberLength(t);
    if (n == 0) return false;
    const std::string_view unit = Trim(t.substr(n));
    bool known = false;
    if (kind == UNIT_TIME) {
        for (const char* u : kTimeUnits)
            known = known || unit == u;
    } else if (kind == UNIT_VOLTAGE) {
        for (const char* u : kVoltageUnits)
            known = known || unit == u;
    }
    if (!known) return false;
    value = ParseUnitValue(text.c_str(), kind);
    return true;
}

bool ParseCaptureOptions(int argc, const char* const* argv, CCaptureOptions& options,
                         std::string& error)
{
    CCaptureOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            break;
        }
        if (arg == "--version") {
            o.version = true;
            break;
        }
        if (arg == "-n") {
            o.noIdentification = true;
            continue;
        }
        if (arg == "-r") {
            o.reset = true;
            continue;
        }
        if (arg == "--allow-emulated") {
            o.allowEmulated = true;
            continue;
        }
        // "--count 100", "--count=100", and for the short ones "-a NAME" or "-aNAME".
        const ValueOption* match = nullptr;
        std::string value;
        bool attached = false;
        for (const ValueOption& v : kValueOptions) {
            const std::size_t len = std::strlen(v.name);
            if (arg == v.name) {
                match = &v;
            } else if (arg.size() > len && arg.compare(0, len, v.name) == 0 &&
                       (arg[len] == '=' || v.name[1] != '-')) {
                match = &v;
                attached = true;
                value = arg.substr(arg[len] == '=' ? len + 1 : len);
            }
            if (match != nullptr) break;
        }
        if (match == nullptr) {
            error = "unknown argument \"" + arg + "\"";
            return false;
        }
        if (!attached) {
            if (i + 1 >= argc) {
                error = std::string(match->name) + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!Apply(match->opt, match->name, value, o, error)) return false;
    }
    options = o;
    return true;
}

// ConfigFromYaml: a digitizer description from YAML, checked key by key. Unknown keys are
// errors, so a misspelt fault is reported instead of silently not injected.
#include "simdigitizer/config_yaml.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>

#include "error_queue.h"
#include "scpi_parser.h"

namespace simdig {
namespace {

int LineOf(const YAML::Node& node)
{
    const YAML::Mark mark = node.Mark();
    return mark.line >= 0 ? mark.line + 1 : 0;
}

[[noreturn]] void Fail(const YAML::Node& node, const std::string& message)
{
    throw ConfigError(message, LineOf(node));
}

std::string Scalar(const YAML::Node& node, const std::string& key)
{
    if (!node.IsScalar()) Fail(node, "'" + key + "' must be a single value");
    return node.Scalar();
}

double Number(const YAML::Node& node, const std::string& key)
{
    const std::string text = Scalar(node, key);
    double v = 0.0;
    try {
        v = node.as<double>();
    } catch (const YAML::Exception&) {
        Fail(node, "'" + key + "' must be a number, not \"" + text + "\"");
    }
    if (!std::isfinite(v)) Fail(node, "'" + key + "' must be a finite number");
    return v;
}

double NonNegative(const YAML::Node& node, const std::string& key)
{
    const double v = Number(node, key);
    if (v < 0.0) Fail(node, "'" + key + "' must not be negative");
    return v;
}

long long Integer(const YAML::Node& node, const std::string& key, long long min, long long max)
{
    const std::string text = Scalar(node, key);
    long long v = 0;
    try {
        v = node.as<long long>();
    } catch (const YAML::Exception&) {
        Fail(node, "'" + key + "' must be a whole number, not \"" + text + "\"");
    }
    if (v < min || v > max)
        Fail(node, "'" + key + "' must be between " + std::to_string(min) + " and " +
                       std::to_string(max));
    return v;
}

bool Boolean(const YAML::Node& node, const std::string& key)
{
    const std::string text = Scalar(node, key);
    try {
        return node.as<bool>();
    } catch (const YAML::Exception&) {
        Fail(node, "'" + key + "' must be true or false, not \"" + text + "\"");
    }
}

// Text that goes into the *IDN? answer: no field separator, no terminator.
std::string IdentityField(const YAML::Node& node, const std::string& key)
{
    const std::string text = Scalar(node, key);
    if (text.empty() || text.size() > 128) Fail(node, "'" + key + "' must be 1 to 128 characters");
    for (char c : text)
        if (c == ',' || c == ';' || c < 0x20 || c == 0x7F)
            Fail(node, "'" + key + "' must not contain ',', ';' or control characters");
    return text;
}

struct ShapeName {
    std::string_view name;
    Waveform shape;
};
constexpr ShapeName kShapes[] = {
    {"sine", Waveform::Sine},
    {"square", Waveform::Square},
    {"triangle", Waveform::Triangle},
    {"noise", Waveform::Noise},
};

Waveform Shape(const YAML::Node& node, const std::string& key)
{
    const std::string text = Scalar(node, key);
    const auto it = std::find_if(std::begin(kShapes), std::end(kShapes),
                                 [&](const ShapeName& s) { return s.name == text; });
    if (it == std::end(kShapes))
        Fail(node, "'" + key + "' must be sine, square, triangle or noise, not \"" + text + "\"");
    return it->shape;
}

// Walks a mapping, handing each key to the reader that the table names for it.
using KeyReader = std::function<void(const YAML::Node& value, const std::string& key)>;
struct Key {
    std::string_view name;
    KeyReader read;
};

void ReadMapping(const YAML::Node& node, const std::string& what, const std::vector<Key>& keys,
                 const std::vector<std::string>& ignored = {})
{
    if (!node.IsMap()) Fail(node, what + " must be a mapping of keys to values");
    for (const auto& item : node) {
        if (!item.first.IsScalar()) Fail(item.first, "a key of " + what + " must be a name");
        const std::string name = item.first.Scalar();
        if (std::find(ignored.begin(), ignored.end(), name) != ignored.end()) continue;
        const auto it =
            std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.name == name; });
        if (it == keys.end()) {
            std::string known;
            for (const Key& k : keys)
                known += (known.empty() ? "" : ", ") + std::string(k.name);
            Fail(item.first, "unknown key '" + name + "' in " + what + " (known: " + known + ")");
        }
        it->read(item.second, name);
    }
}

ChannelInput ReadChannel(const YAML::Node& node, const std::string& what, ChannelInput in)
{
    ReadMapping(node, what,
                {
                    {"shape", [&](auto& v, auto& k) { in.shape = Shape(v, k); }},
                    {"frequency", [&](auto& v, auto& k) { in.frequency = NonNegative(v, k); }},
                    {"amplitude", [&](auto& v, auto& k) { in.amplitude = NonNegative(v, k); }},
                    {"offset", [&](auto& v, auto& k) { in.offset = Number(v, k); }},
                    {"noise", [&](auto& v, auto& k) { in.noise = NonNegative(v, k); }},
                    {"seed",
                     [&](auto& v, auto& k) {
                         in.seed = static_cast<std::uint32_t>(
                             Integer(v, k, 0, std::numeric_limits<std::uint32_t>::max()));
                     }},
                    {"duty",
                     [&](auto& v, auto& k) {
                         in.duty = Number(v, k);
                         if (in.duty < 0.0 || in.duty > 1.0)
                             Fail(v, "'" + k + "' must be between 0 and 1");
                     }},
                    {"edge", [&](auto& v, auto& k) { in.edge = NonNegative(v, k); }},
                });
    return in;
}

// An error to queue: a number (-222, with its standard text), or {code: -222, text: "..."}.
// `what` names it in messages ("a preloaded error").
std::pair<int, std::string> ReadError(const YAML::Node& node, const std::string& what)
{
    int code = 0;
    std::optional<std::string> text;
    if (node.IsScalar()) {
        code = static_cast<int>(Integer(node, what, -32768, 32767));
    } else {
        bool haveCode = false;
        ReadMapping(node, what,
                    {
                        {"code",
                         [&](auto& v, auto& k) {
                             code = static_cast<int>(Integer(v, k, -32768, 32767));
                             haveCode = true;
                         }},
                        {"text", [&](auto& v, auto& k) { text = Scalar(v, k); }},
                    });
        if (!haveCode) Fail(node, what + " needs a 'code'");
    }
    if (code == 0) Fail(node, what + " cannot be 0 (that is \"No error\")");
    if (!text) {
        const std::string_view standard = ErrorText(code);
        if (standard.empty())
            Fail(node, "error " + std::to_string(code) + " has no standard text; give a 'text'");
        text = std::string(standard);
    }
    if (text->size() > 255) Fail(node, "an error text must be at most 255 characters");
    for (char c : *text)
        if (c == '\n' || c == '\r') Fail(node, "an error text must be a single line");
    return {code, *text};
}

constexpr long long kMaxAnswerDelayMs = 3'600'000; // an hour: "never" is a silent query

// The faults of one header: {answer_delay_ms: 500, error: -222}.
HeaderFault ReadHeaderFault(const YAML::Node& key, const YAML::Node& node)
{
    HeaderFault f;
    f.header = Scalar(key, "a header");
    const auto match = MatchHeader(f.header);
    if (!match) Fail(key, "\"" + f.header + "\" is not a command of the digitizer");
    const std::string what = "the faults of \"" + f.header + "\"";
    ReadMapping(
        node, what,
        {
            {"answer_delay_ms",
             [&](auto& v, auto& k) {
                 if (!IsQuery(*match))
                     Fail(v, "\"" + f.header + "\" is no query: it has no answer to delay");
                 f.answerDelay = std::chrono::milliseconds(Integer(v, k, 0, kMaxAnswerDelayMs));
             }},
            {"error",
             [&](auto& v, auto&) { f.error = ReadError(v, "the error of \"" + f.header + "\""); }},
        });
    return f;
}

Faults ReadFaults(const YAML::Node& node, Faults f)
{
    ReadMapping(node, "'faults'",
                {
                    {"self_test_fails", [&](auto& v, auto& k) { f.selfTestFails = Boolean(v, k); }},
                    {"preloaded_errors",
                     [&](auto& v, auto& k) {
                         if (!v.IsSequence()) Fail(v, "'" + k + "' must be a list");
                         f.preloadedErrors.clear();
                         for (const auto& e : v)
                             f.preloadedErrors.push_back(ReadError(e, "a preloaded error"));
                     }},
                    {"silent_queries",
                     [&](auto& v, auto& k) {
                         if (!v.IsSequence()) Fail(v, "'" + k + "' must be a list");
                         f.silentQueries.clear();
                         for (const auto& q : v) {
                             const std::string header = Scalar(q, k + " entry");
                             if (!MatchQueryHeader(header))
                                 Fail(q, "\"" + header + "\" is not a query of the digitizer");
                             f.silentQueries.push_back(header);
                         }
                     }},
                    {"headers",
                     [&](auto& v, auto& k) {
                         if (!v.IsMap()) Fail(v, "'" + k + "' must map headers to their faults");
                         f.headers.clear();
                         std::vector<std::string> seen;
                         for (const auto& item : v) {
                             HeaderFault h = ReadHeaderFault(item.first, item.second);
                             const std::string canonical = *CanonicalHeader(h.header);
                             if (std::find(seen.begin(), seen.end(), canonical) != seen.end())
                                 Fail(item.first,
                                      "\"" + h.header + "\" is given twice (as " + canonical + ")");
                             seen.push_back(canonical);
                             f.headers.push_back(std::move(h));
                         }
                     }},
                });
    return f;
}

} // namespace

Config ConfigFromYaml(const YAML::Node& node) { return ConfigFromYaml(node, {}); }

Config ConfigFromYaml(const YAML::Node& node, const std::vector<std::string>& ignoredKeys)
{
    Config cfg = DefaultConfig();
    if (!node.IsDefined() || node.IsNull()) return cfg; // an empty description: the defaults
    ReadMapping(
        node, "the digitizer description",
        {
            {"serial", [&](auto& v, auto& k) { cfg.serial = IdentityField(v, k); }},
            {"firmware", [&](auto& v, auto& k) { cfg.firmware = IdentityField(v, k); }},
            {"instant", [&](auto& v, auto& k) { cfg.instant = Boolean(v, k); }},
            {"verbose", [&](auto& v, auto& k) { cfg.verbose = Boolean(v, k); }},
            {"channel1",
             [&](auto& v, auto& k) { cfg.input[0] = ReadChannel(v, "'" + k + "'", cfg.input[0]); }},
            {"channel2",
             [&](auto& v, auto& k) { cfg.input[1] = ReadChannel(v, "'" + k + "'", cfg.input[1]); }},
            {"faults", [&](auto& v, auto&) { cfg.faults = ReadFaults(v, cfg.faults); }},
        },
        ignoredKeys);
    return cfg;
}

} // namespace simdig

// The digitizer's SCPI parser and instrument state under arbitrary controller input.
//
// The input is the byte stream a controller writes to one digitizer; a 0x00 byte stands for
// END on the byte before it (the end of one VISA write). After each write every answer that
// is due is read, as a controller would.
//
// Properties: every response message ends with its terminator and stays within the output
// queue's bound, whatever the message asks for; afterwards the instrument still answers its error
// queue in the standard form.
//
// The work of one input is bounded here, in the target, not in the instrument, so that the
// fuzzer tries many inputs a second; every path of the parser stays reachable:
// - acquisitions are instant, so nothing waits;
// - the digitizer starts each input at a small sample count (an input may set any other);
// - while fuzzing (libFuzzer calls LLVMFuzzerInitialize, the corpus replay does not):
//   inputs are at most kMaxInputBytes long (the parser's own limits lie far beyond); a write
//   with a FETCh is not sent while more than kMaxFetchedCount samples are set (a second
//   connection asks the count after each write that may change it), nor when it sets the
//   count itself, whose value only running it would tell; and an input that set more is
//   not kept to breed from.
// The replay runs every committed input whole: the seeds fetch whole blocks of the default
// 1000 samples, the regressions the largest blocks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "scpi_parser.h"
#include "simdigitizer/digitizer.h"

namespace {

constexpr long kStartCount = 16;
constexpr long kMaxFetchedCount = 1000; // the count after *RST
constexpr std::size_t kMaxInputBytes = 128;

bool g_bFuzzing = false; // set by libFuzzer's call of LLVMFuzzerInitialize

std::optional<std::string> ReadNow(simdig::Digitizer& d)
{
    return d.Read(std::chrono::steady_clock::now());
}

// The sample count in force, asked on a connection of its own; -1 when it gives no answer.
long CountInForce(simdig::Digitizer& probe)
{
    probe.Write("SAMP:COUN?\n", true);
    const auto answer = ReadNow(probe);
    if (!answer) return -1;
    return std::strtol(answer->c_str(), nullptr, 10);
}

// Whether `text` holds `word` (upper case) in any case. Every spelling of a FETCh header
// holds "FETC", of the sample count's "COUN"; a hit inside a string only costs a check.
bool Holds(std::string_view text, std::string_view word)
{
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && (text[i + k] & ~0x20) == word[k])
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}

} // namespace

// libFuzzer calls this before it reads its flags: unless told otherwise, it makes inputs
// no longer than the target takes, instead of as long as the longest in the corpus.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_bFuzzing = true;
    static std::vector<char*> args;
    // Appended, not "literal" + string: GCC 12 warns falsely (-Wrestrict) on that form.
    static std::string maxLen = std::string("-max_len=").append(std::to_string(kMaxInputBytes));
    args.assign(*argv, *argv + *argc);
    for (char* arg : args)
        if (std::string_view(arg).rfind("-max_len=", 0) == 0) return 0;
    args.insert(args.begin() + 1, maxLen.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (g_bFuzzing && size > kMaxInputBytes) return -1;
    static const simdig::Config config = [] {
        simdig::Config c = simdig::DefaultConfig();
        c.instant = true;
        return c;
    }();
    simdig::Digitizer digitizer(config);
    digitizer.Write(std::string("SAMP:COUN ").append(std::to_string(kStartCount)).append("\n"),
                    true);
    std::unique_ptr<simdig::Digitizer> probe; // made for the first write that may set the count
    bool tooLarge = false;                    // more than kMaxFetchedCount samples set now
    bool refused = false;                     // ... at some time during this input
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view write = input.substr(start, end - start);
        start = end + 1;
        if (g_bFuzzing && Holds(write, "FETC") && (tooLarge || Holds(write, "COUN"))) continue;
        digitizer.Write(write, true);
        while (const auto response = ReadNow(digitizer)) {
            FUZZ_CHECK(!response->empty() && response->back() == '\n');
            FUZZ_CHECK(response->size() <= simdig::kMaxResponseBytes);
        }
        // Only SAMPle:COUNt and *RST change the count.
        if (Holds(write, "COUN") || Holds(write, "RST")) {
            if (!probe) probe = digitizer.Connect();
            const long count = CountInForce(*probe);
            FUZZ_CHECK(count >= 1);
            tooLarge = count > kMaxFetchedCount;
            refused = refused || tooLarge;
        }
    }
    digitizer.DeviceClear();
    digitizer.Write("SYST:ERR?\n", true);
    const auto entry = ReadNow(digitizer);
    FUZZ_CHECK(entry.has_value());
    FUZZ_CHECK(entry->find(",\"") != std::string::npos && entry->back() == '\n');
    return refused ? -1 : 0;
}

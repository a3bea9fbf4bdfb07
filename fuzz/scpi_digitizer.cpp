// The digitizer's SCPI parser and instrument state under arbitrary controller input.
//
// The input is the byte stream a controller writes to one digitizer; a 0x00 byte stands for
// END on the byte before it (the end of one VISA write). After each write every answer that
// is due is read, as a controller would. Acquisitions are instant, so nothing waits.
//
// Properties: every response message ends with its terminator and stays within the output
// queue's bound, whatever the message asks for; afterwards the instrument still answers its error
// queue in the standard form.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "scpi_parser.h"
#include "simdigitizer/digitizer.h"

namespace {

std::optional<std::string> ReadNow(simdig::Digitizer& d)
{
    return d.Read(std::chrono::steady_clock::now());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const simdig::Config config = [] {
        simdig::Config c = simdig::DefaultConfig();
        c.instant = true;
        return c;
    }();
    simdig::Digitizer digitizer(config);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        digitizer.Write(input.substr(start, end - start), true);
        while (const auto response = ReadNow(digitizer)) {
            FUZZ_CHECK(!response->empty() && response->back() == '\n');
            FUZZ_CHECK(response->size() <= simdig::kMaxResponseBytes);
        }
        start = end + 1;
    }
    digitizer.DeviceClear();
    digitizer.Write("SYST:ERR?\n", true);
    const auto entry = ReadNow(digitizer);
    FUZZ_CHECK(entry.has_value());
    FUZZ_CHECK(entry->find(",\"") != std::string::npos && entry->back() == '\n');
    return 0;
}

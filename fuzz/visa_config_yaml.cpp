// The simulated VISA's YAML description of its resources under arbitrary text.
//
// Properties: a description is either loaded or refused with one ConfigFileError (nothing
// else escapes); a loaded one lists only names that spell themselves canonically, so every
// resource it describes can be found and opened under the name the search gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "resource_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    simvisa::SystemConfig config;
    try {
        config = simvisa::ParseSystemConfig(text, "fuzz.yaml");
    } catch (const simvisa::ConfigFileError& e) {
        FUZZ_CHECK(std::string(e.what()).rfind("fuzz.yaml", 0) == 0);
        return 0;
    }
    for (const simvisa::ResourceEntry& entry : config.resources) {
        const auto again = simvisa::ParseResourceName(entry.name.canonical);
        FUZZ_CHECK(again.has_value() && again->canonical == entry.name.canonical);
    }
    return 0;
}

// Reading a simulated digitizer's description from YAML (keys in simdigitizer/README.md).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "simdigitizer/digitizer.h"

namespace simdig {

/// @brief A bad key or value in a digitizer description; `line` is 1-based, 0 if unknown.
struct ConfigError : std::runtime_error {
    ConfigError(const std::string& text, int lineNumber)
        : std::runtime_error(lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " + text
                                            : text),
          message(text), line(lineNumber)
    {
    }
    std::string message; // without the line number
    int line;
};

// Reads a digitizer description from a YAML mapping; throws ConfigError on a bad key/value.
// Keys not given keep DefaultConfig()'s values.
Config ConfigFromYaml(const YAML::Node& node);
// The same, skipping the keys in `ignoredKeys` (for a caller that keeps keys of its own in
// the same mapping, such as a resource's interface and slot).
Config ConfigFromYaml(const YAML::Node& node, const std::vector<std::string>& ignoredKeys);

} // namespace simdig

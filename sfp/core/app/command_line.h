// The program's command line: three switches, not case-sensitive, found anywhere.
#pragma once

#include <string>
#include <string_view>

/// @brief The lower-cased copy of the command line (the text after the program name).
class CCommandLine {
public:
    CCommandLine() = default;
    explicit CCommandLine(std::string_view text);

    /// True when "/<letter>" or "-<letter>" occurs anywhere (so "/r" inside a word counts).
    bool HasSwitch(char letter) const;
    /// The resource named after the first "/a" (else the first "-a"): spaces skipped, up
    /// to the next space or the end, in upper case; empty when there is no such switch or
    /// nothing follows it.
    std::string DirectResourceName() const;
    const std::string& Lower() const { return m_strLower; }

private:
    std::string m_strLower;
};

/// ASCII case conversion, independent of the process locale.
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

// The program's command line: three switches, not case-sensitive, found anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// @brief The lower-cased copy of the command line (the text after the program name).
class CCommandLine {
public:
    CCommandLine() = default;
    explicit CCommandLine(std::string_view text);
    /// The switches as a console program parsed them, one by one: nothing is searched for
    /// in a text, so a resource name such as "TCPIP0::my-router::5025::SOCKET" is never
    /// mistaken for -r. The resource name (present when -a was given) stays as given.
    static CCommandLine FromSwitches(const std::string* resource, bool noIdentification,
                                     bool reset);

    /// True when "/<letter>" or "-<letter>" occurs anywhere (so "/r" inside a word counts).
    bool HasSwitch(char letter) const;
    /// The resource named after the first "/a" (else the first "-a"): spaces skipped, up
    /// to the next space or the end, in upper case; empty when there is no such switch or
    /// nothing follows it.
    std::string DirectResourceName() const;
    const std::string& Lower() const { return m_strLower; }

private:
    std::string m_strLower;
    bool m_bExplicit = false; // FromSwitches: the flags below, not the text, count
    bool m_bResource = false;
    bool m_bNoIdentification = false;
    bool m_bReset = false;
    std::string m_strResource;
};

/// @brief "--trace FILE" or "--trace=FILE" (not case-sensitive), taken out of the program's
/// arguments before the other switches are looked for, so that a file name such as
/// "/tmp/a.log" is never read as "/a".
struct CTraceSwitch {
    bool given = false;              // the switch stands on the line (the last one counts)
    std::string path;                // its file, as given; empty when none followed it
    std::vector<std::string> others; // the other arguments, in their order
};
CTraceSwitch TakeTraceSwitch(const std::vector<std::string>& arguments);

/// ASCII case conversion, independent of the process locale.
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

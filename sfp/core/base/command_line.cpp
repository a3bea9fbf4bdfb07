#include "base/command_line.h"

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ToUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

CCommandLine::CCommandLine(std::string_view text) : m_strLower(ToLowerAscii(text)) {}

CCommandLine CCommandLine::FromSwitches(const std::string* resource, bool noIdentification,
                                        bool reset)
{
    CCommandLine cmd;
    cmd.m_bExplicit = true;
    cmd.m_bResource = resource != nullptr;
    if (resource != nullptr) cmd.m_strResource = *resource;
    cmd.m_bNoIdentification = noIdentification;
    cmd.m_bReset = reset;
    return cmd;
}

bool CCommandLine::HasSwitch(char letter) const
{
    const char lower = ToLowerAscii(std::string_view(&letter, 1))[0];
    if (m_bExplicit) {
        switch (lower) {
        case 'a':
            return m_bResource;
        case 'n':
            return m_bNoIdentification;
        case 'r':
            return m_bReset;
        default:
            return false;
        }
    }
    const char slash[] = {'/', lower, '\0'};
    const char dash[] = {'-', lower, '\0'};
    return m_strLower.find(slash) != std::string::npos ||
           m_strLower.find(dash) != std::string::npos;
}

std::string CCommandLine::DirectResourceName() const
{
    if (m_bExplicit) return m_strResource;
    std::size_t at = m_strLower.find("/a");
    if (at == std::string::npos) at = m_strLower.find("-a");
    if (at == std::string::npos) return {};
    std::size_t begin = at + 2;
    while (begin < m_strLower.size() && m_strLower[begin] == ' ')
        ++begin;
    std::size_t end = m_strLower.find(' ', begin);
    if (end == std::string::npos) end = m_strLower.size();
    return ToUpperAscii(std::string_view(m_strLower).substr(begin, end - begin));
}

CTraceSwitch TakeTraceSwitch(const std::vector<std::string>& arguments)
{
    constexpr std::string_view kSwitch = "--trace";
    CTraceSwitch found;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::string lower = ToLowerAscii(argument.substr(0, kSwitch.size() + 1));
        if (lower == kSwitch) {
            found.given = true;
            found.path = i + 1 < arguments.size() ? arguments[++i] : std::string();
        } else if (lower == std::string(kSwitch) + "=") {
            found.given = true;
            found.path = argument.substr(kSwitch.size() + 1);
        } else {
            found.others.push_back(argument);
        }
    }
    return found;
}

#include "console_ui.h"

#include "base/literal_text.h"

#include <charconv>
#include <istream>
#include <ostream>

CConsoleUi::CConsoleUi(std::ostream& err, std::istream& in, bool inIsTerminal, bool errIsTerminal)
    : m_err(err), m_in(in), m_bInTerminal(inIsTerminal), m_bErrTerminal(errIsTerminal)
{
}

// The program's own texts are ASCII; whatever else a line holds came from outside.
void CConsoleUi::Line(const std::string& text)
{
    EndProgress();
    m_err << kCaptureProgram << ": " << LiteralTextUtf8(text) << '\n' << std::flush;
}

void CConsoleUi::MessageBox(const std::string& text)
{
    Line(m_strSubject.empty() ? text : m_strSubject + ": " + text);
    ++m_nMessages;
}

void CConsoleUi::Diagnostic(const std::string& line) { Line(line); }

void CConsoleUi::Note(const std::string& text) { Line("note: " + text); }

ColorRef CConsoleUi::GetSysColor(SysColor which) { return ClassicSysColor(which); }

int CConsoleUi::ChooseInstrument(const std::vector<std::string>& names)
{
    EndProgress();
    if (!m_bInTerminal) {
        // Nobody to ask: say what there is, so that the next run can name one with -a.
        m_err << kCaptureProgram
              << ": more than one instrument to choose from, and no terminal to ask on;"
              << " name one with -a:\n";
        for (const std::string& name : names)
            m_err << "  " << LiteralTextUtf8(name) << '\n';
        m_err << std::flush;
        m_bChoiceRefused = true;
        return -1;
    }
    m_err << "Select Instrument:\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        m_err << "  " << i + 1 << ") " << LiteralTextUtf8(names[i]) << '\n';
    for (;;) {
        m_err << "Choose 1 to " << names.size() << " (an empty line cancels): " << std::flush;
        std::string line;
        if (!std::getline(m_in, line)) return -1;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        std::size_t start = 0;
        while (start < line.size() && line[start] == ' ')
            ++start;
        if (start == line.size()) return -1;
        std::size_t choice = 0;
        const char* end = line.data() + line.size();
        const auto res = std::from_chars(line.data() + start, end, choice);
        if (res.ec == std::errc() && res.ptr == end && choice >= 1 && choice <= names.size()) {
            return static_cast<int>(choice - 1);
        }
    }
}

void CConsoleUi::Progress(int k, int total)
{
    if (!m_bErrTerminal) return;
    m_err << '\r' << kCaptureProgram << ": reading " << k << " of " << total << std::flush;
    m_bProgressShown = true;
}

void CConsoleUi::EndProgress()
{
    if (!m_bProgressShown) return;
    m_err << '\n' << std::flush;
    m_bProgressShown = false;
}

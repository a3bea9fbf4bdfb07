// The screen services of a program without a window: what the panel would show in a
// message box goes to standard error, and the instrument choice is a numbered list.
#pragma once

#include "base/ui_services.h"

#include <iosfwd>
#include <string>
#include <vector>

/// The program's name, at the start of each line it writes to standard error.
constexpr const char* kCaptureProgram = "mtq2718-capture";

/// @brief CUiServices on a terminal or a pipe. Messages and diagnostic lines go to err,
/// one line each, as UTF-8: text from outside the program (an instrument's, a driver's,
/// VISA's resource names) that is not valid UTF-8 is read as Latin-1. The instrument
/// choice asks on in when in is a terminal; without one it lists the candidates and
/// refuses to choose. Sound, cursor and timer do nothing here.
class CConsoleUi final : public CUiServices {
public:
    /// inIsTerminal: in is a terminal an operator can answer on; errIsTerminal: err is
    /// one, so that a progress line may be redrawn in place.
    CConsoleUi(std::ostream& err, std::istream& in, bool inIsTerminal, bool errIsTerminal);

    void MessageBox(const std::string& text) override;
    void Diagnostic(const std::string& line) override;
    void Beep() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void StopTimer() override {}
    void StartTimer(int) override {}
    ColorRef GetSysColor(SysColor which) override;
    int ChooseInstrument(const std::vector<std::string>& names) override;

    /// "mtq2718-capture: reading k of total", redrawn in place; only on a terminal.
    void Progress(int k, int total);
    /// Ends a progress line, if one is shown.
    void EndProgress();
    /// "mtq2718-capture: note: <text>": something the run did that the caller did not ask
    /// for exactly; not a message (Messages() does not count it).
    void Note(const std::string& text);
    /// What the messages that follow are about (an option and its value), put before each
    /// of them; empty for none.
    void SetSubject(const std::string& subject) { m_strSubject = subject; }

    /// Messages written so far.
    int Messages() const { return m_nMessages; }
    /// A choice was needed where nobody could make it (no terminal).
    bool ChoiceRefused() const { return m_bChoiceRefused; }

private:
    std::ostream& m_err;
    std::istream& m_in;
    bool m_bInTerminal;
    bool m_bErrTerminal;
    bool m_bProgressShown = false;
    bool m_bChoiceRefused = false;
    int m_nMessages = 0;
    std::string m_strSubject;

    void Line(const std::string& text);
};

// Helpers for GUI tests: modal dialogs and message boxes become test expectations.
#pragma once

#include <gtest/gtest.h>

#include "base/colors.h"
#include "message_box.h"

#include <wx/button.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include <functional>
#include <stdexcept>
#include <string>

class CGtestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS CGtestModalHook
#include <wx/testing.h>

/// An unexpected (or missing) dialog is a test failure, and it is never really shown:
/// throwing keeps the modal loop from blocking the test.
class CGtestModalHook : public wxTestingModalHook {
public:
    CGtestModalHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func)
    {
    }

protected:
    void ReportFailure(const wxString& msg) override
    {
        ADD_FAILURE() << msg.utf8_string();
        throw std::runtime_error(msg.utf8_string());
    }
};

/// Expects the program's message box with exactly this text, the application title as
/// caption and the OK button only; answers OK. An optional callback runs while the box is up.
class CExpectMessage : public wxExpectModalBase<CSfpMessageBox, CExpectMessage> {
public:
    explicit CExpectMessage(std::string text, std::function<void()> whileShown = {})
        : m_text(std::move(text)), m_whileShown(std::move(whileShown))
    {
    }

protected:
    int OnInvoked(CSfpMessageBox* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), m_text);
        EXPECT_EQ(dlg->GetTitle().utf8_string(), "MT Q2718 Soft Front Panel");
        int buttons = 0;
        for (wxWindow* child : dlg->GetChildren()) {
            if (auto* button = dynamic_cast<wxButton*>(child)) {
                ++buttons;
                EXPECT_EQ(button->GetId(), wxID_OK) << "the OK button only";
            }
        }
        EXPECT_EQ(buttons, 1) << "the OK button only";
        if (m_whileShown) m_whileShown();
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override
    {
        return wxString::FromUTF8("message box \"" + m_text + "\"");
    }

private:
    std::string m_text;
    std::function<void()> m_whileShown;
};

/// Whether the image's pixel at (x, y) has the colour c.
inline bool Is(const wxImage& im, int x, int y, ColorRef c)
{
    return im.GetRed(x, y) == RedOf(c) && im.GetGreen(x, y) == GreenOf(c) &&
           im.GetBlue(x, y) == BlueOf(c);
}

/// Runs the event loop until pending events (and idle-time deletions) are done.
void PumpEvents();

/// Runs the event loop until done() holds, for at most five seconds: a window manager maps
/// a new window only once it has framed it, some time after Show(). False on a time-out.
bool PumpEventsUntil(const std::function<bool()>& done);

class CMainFrame;
/// Starts the program where no VISA library can be found (SFP_VISA_LIBRARY names a file
/// that does not exist): it says so, and comes up on the emulated instrument.
CMainFrame* StartEmulatedProgram();

// The about box: the program's name, version and what it needs of driver and VISA.
#pragma once

#include <wx/dialog.h>

/// @brief Modal about box on template 100; closed with OK or Escape.
class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};

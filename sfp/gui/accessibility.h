// What assistive tools (a screen reader over AT-SPI) learn of the program's windows: names
// for the settings whose captions stand apart from them, the texts of the self-drawn labels,
// the lamp's meaning, message boxes as alerts with their text, the decoration left out,
// and the display's click as an action. On GTK through ATK; on other toolkits these calls
// do nothing yet, and the native controls take their names from their captions.
#pragma once

#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <functional>

/// What a window is to an assistive tool, where the toolkit cannot tell.
enum class AccessibleRole {
    Label,      // a text that says something (a resource name, a slot number)
    Indicator,  // a state shown by colour (the lamp)
    Alert,      // a box that tells the operator something: read out whole when it comes up
    Decoration, // a picture or band that says nothing: left out
};

/// @brief A static text that is a caption only. The toolkit ties each static text to the
/// next control that takes the focus, which on the panel's templates is mostly the wrong
/// one (the display would be called "Active"); the settings are named explicitly instead.
class CCaptionText : public wxStaticText {
public:
    CCaptionText(wxWindow* parent, wxWindowID id, const wxString& label,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                 long style = 0)
        : wxStaticText(parent, id, label, pos, size, style)
    {
    }

#ifdef __WXGTK__
protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
#endif
};

/// @brief A group box whose title is a caption only, for the same reason ("Display
/// Channels" would name the first check box in it).
class CCaptionBox : public wxStaticBox {
public:
    CCaptionBox(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize)
        : wxStaticBox(parent, id, label, pos, size)
    {
    }

#ifdef __WXGTK__
protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
#endif
};

/// Prepares what the calls below need (the click action of self-drawn controls): once,
/// before the first window is created.
void InstallAccessibility();

void SetAccessibleName(wxWindow& window, const wxString& name);
class wxDataViewCtrl;
/// A table's name: the toolkit's table lies inside the window wx makes for it.
void SetAccessibleTableName(wxDataViewCtrl& table, const wxString& name);
void SetAccessibleDescription(wxWindow& window, const wxString& text);
void SetAccessibleRole(wxWindow& window, AccessibleRole role);
/// A drop-down list takes the focus on the toolkit's own button inside it, which
/// assistive tools would meet as a nameless toggle button: it is made to say what it is (a
/// combo box) and which entry is chosen. Call again whenever the choice changes.
void SetAccessibleChoice(wxChoice& choice);

/// Exposes the one action "click" of a self-drawn control: an assistive tool's request
/// runs click on the program's own thread, as a mouse click would.
void SetAccessibleClick(wxWindow& window, const wxString& description, std::function<void()> click);

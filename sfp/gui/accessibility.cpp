#include "accessibility.h"

#include <wx/dataview.h>

#ifdef __WXGTK__

#include <atk/atk.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <map>
#include <string>

namespace {

// The click action of each self-drawn control that has one, by its widget.
struct SClickAction {
    wxWindow* window;
    std::string description; // UTF-8, as ATK hands it out
    std::function<void()> click;
};

std::map<GtkWidget*, SClickAction>& ClickActions()
{
    static std::map<GtkWidget*, SClickAction> actions;
    return actions;
}

AtkObject* AccessibleOf(wxWindow& window)
{
    GtkWidget* widget = window.GetHandle();
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

// The toolkit's toggle button somewhere inside a drop-down list (internal children too).
GtkWidget* ToggleButtonIn(GtkWidget* widget)
{
    if (GTK_IS_TOGGLE_BUTTON(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    struct SSearch {
        GtkWidget* found = nullptr;
    } search;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
            auto* s = static_cast<SSearch*>(data);
            if (s->found == nullptr) s->found = ToggleButtonIn(child);
        },
        &search);
    return search.found;
}

} // namespace

// The accessible of wx's own windows (the toolkit's GtkFixed, with a container's accessible)
// with ATK's action interface added: a window that registered a click offers that one
// action, every other window none.
extern "C" {

struct SfpWindowAccessible {
    GtkContainerAccessible parent;
};
struct SfpWindowAccessibleClass {
    GtkContainerAccessibleClass parent_class;
};

static void sfp_window_accessible_action_init(AtkActionIface* iface);

G_DEFINE_TYPE_WITH_CODE(SfpWindowAccessible, sfp_window_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, sfp_window_accessible_action_init))

static void sfp_window_accessible_class_init(SfpWindowAccessibleClass*) {}
static void sfp_window_accessible_init(SfpWindowAccessible*) {}

static const SClickAction* ClickOf(AtkAction* action)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    const auto it = ClickActions().find(widget);
    return it == ClickActions().end() ? nullptr : &it->second;
}

static gint sfp_get_n_actions(AtkAction* action) { return ClickOf(action) != nullptr ? 1 : 0; }

static gboolean sfp_do_action(AtkAction* action, gint i)
{
    const SClickAction* click = ClickOf(action);
    if (click == nullptr || i != 0) return FALSE;
    // Later, on the program's own loop, as a click would come; a window destroyed in the
    // meantime takes the call with it.
    click->window->CallAfter(click->click);
    return TRUE;
}

static const gchar* sfp_get_action_name(AtkAction* action, gint i)
{
    return ClickOf(action) != nullptr && i == 0 ? "click" : nullptr;
}

static const gchar* sfp_get_action_description(AtkAction* action, gint i)
{
    const SClickAction* click = ClickOf(action);
    return click != nullptr && i == 0 ? click->description.c_str() : nullptr;
}

static void sfp_window_accessible_action_init(AtkActionIface* iface)
{
    iface->get_n_actions = sfp_get_n_actions;
    iface->do_action = sfp_do_action;
    iface->get_name = sfp_get_action_name;
    iface->get_description = sfp_get_action_description;
}

} // extern "C"

void InstallAccessibility()
{
    static bool s_bInstalled = false;
    if (s_bInstalled) return;
    // wx registers its window type with the first window; the accessibles of its windows
    // made from now on can carry an action.
    const GType windowType = g_type_from_name("wxPizza");
    if (windowType == 0) return;
    auto* windowClass = static_cast<GtkWidgetClass*>(g_type_class_ref(windowType));
    gtk_widget_class_set_accessible_type(windowClass, sfp_window_accessible_get_type());
    g_type_class_unref(windowClass);
    s_bInstalled = true;
}

void SetAccessibleName(wxWindow& window, const wxString& name)
{
    if (AtkObject* accessible = AccessibleOf(window))
        atk_object_set_name(accessible, name.utf8_string().c_str());
}

void SetAccessibleTableName(wxDataViewCtrl& table, const wxString& name)
{
    if (GtkWidget* tree = table.GtkGetTreeView())
        atk_object_set_name(gtk_widget_get_accessible(tree), name.utf8_string().c_str());
}

void SetAccessibleDescription(wxWindow& window, const wxString& text)
{
    if (AtkObject* accessible = AccessibleOf(window))
        atk_object_set_description(accessible, text.utf8_string().c_str());
}

void SetAccessibleRole(wxWindow& window, AccessibleRole role)
{
    AtkObject* accessible = AccessibleOf(window);
    if (accessible == nullptr) return;
    switch (role) {
    case AccessibleRole::Label:
        atk_object_set_role(accessible, ATK_ROLE_LABEL);
        break;
    case AccessibleRole::Indicator:
        atk_object_set_role(accessible, ATK_ROLE_STATIC);
        break;
    case AccessibleRole::Alert:
        atk_object_set_role(accessible, ATK_ROLE_ALERT);
        break;
    case AccessibleRole::Decoration:
        // ATK has no "hidden"; a redundant object is what assistive tools pass over.
        atk_object_set_role(accessible, ATK_ROLE_REDUNDANT_OBJECT);
        break;
    }
}

void SetAccessibleChoice(wxChoice& choice)
{
    GtkWidget* combo = choice.GetHandle();
    if (combo == nullptr) return;
    GtkWidget* button = ToggleButtonIn(combo);
    if (button == nullptr) return;
    AtkObject* accessible = gtk_widget_get_accessible(button);
    atk_object_set_role(accessible, ATK_ROLE_COMBO_BOX);
    atk_object_set_name(accessible, choice.GetStringSelection().utf8_string().c_str());
}

void SetAccessibleClick(wxWindow& window, const wxString& description, std::function<void()> click)
{
    GtkWidget* widget = window.GetHandle();
    if (widget == nullptr) return;
    ClickActions()[widget] = SClickAction{&window, description.utf8_string(), std::move(click)};
    window.Bind(wxEVT_DESTROY, [widget, &window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == &window) ClickActions().erase(widget);
        event.Skip();
    });
}

#else

void InstallAccessibility() {}
void SetAccessibleName(wxWindow&, const wxString&) {}
void SetAccessibleTableName(wxDataViewCtrl&, const wxString&) {}
void SetAccessibleDescription(wxWindow&, const wxString&) {}
void SetAccessibleRole(wxWindow&, AccessibleRole) {}
void SetAccessibleChoice(wxChoice&) {}
void SetAccessibleClick(wxWindow&, const wxString&, std::function<void()>) {}

#endif

#include "toolkit_style.h"

#include <wx/defs.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

void ApplyCompactControlStyle()
{
#ifdef __WXGTK__
    static bool s_bApplied = false;
    if (s_bApplied) return;
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        provider,
        "entry { padding-left: 3px; padding-right: 3px; min-height: 0; }\n"
        "button { padding: 0px 4px; min-height: 0; }\n",
        -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    s_bApplied = true;
#endif
}

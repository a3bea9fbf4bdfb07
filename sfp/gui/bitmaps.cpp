#include "bitmaps.h"

#include "../res/emblem_105.xpm"
#include "../res/logo_104.xpm"
#include "../res/sfp_icon.xpm"

wxBitmap LoadSfpBitmap(int nBitmapId)
{
    switch (nBitmapId) {
    case IDB_LOGO:
        return wxBitmap(logo_104_xpm);
    case IDB_EMBLEM:
        return wxBitmap(emblem_105_xpm);
    case IDI_PROGRAM:
        return wxBitmap(sfp_icon_xpm);
    default:
        return wxBitmap();
    }
}

wxIcon LoadSfpIcon() { return wxIcon(sfp_icon_xpm); }

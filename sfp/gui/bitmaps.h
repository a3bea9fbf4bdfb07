// The program's pictures: the maker's logo, the standard's emblem and the program icon.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

constexpr int IDB_LOGO = 104;   // 103 x 24
constexpr int IDB_EMBLEM = 105; // 77 x 41
constexpr int IDI_PROGRAM = 2;  // 32 x 32

/// The bitmap resource of that id; an invalid bitmap when there is none.
wxBitmap LoadSfpBitmap(int nBitmapId);
/// The program's icon.
wxIcon LoadSfpIcon();

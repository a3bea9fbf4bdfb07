// Included first in every C++ file of the Windows build (see CMakeLists.txt).
//
// <windows.h> names most of its functions through macros that pick the ANSI or the wide
// version: MessageBox is MessageBoxW. Our classes and wxWidgets' have members of the same
// names (CUiServices::MessageBox, CCanvas::DrawText, CSfpAppState::GetCommandLine), and a
// file that happened to see <windows.h> would call them by another name than a file that
// did not. So every file sees it once, first, and without these macros; code that wants the
// system's function names its A or W version.
#pragma once

#include <windows.h>

#undef DrawText
#undef FindWindow
#undef GetCommandLine
#undef GetMessage
#undef MessageBox

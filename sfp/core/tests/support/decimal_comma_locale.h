// The name of a locale whose decimal separator is a comma, for the tests that check that
// the program's texts keep their decimal point in one.
#pragma once

/// German as the C runtime names it: scripts/setup generates de_DE.UTF-8 on Linux; Windows
/// has its own names for the same locale.
inline const char* DecimalCommaLocaleName()
{
#if defined(_WIN32)
    return "German_Germany.1252";
#else
    return "de_DE.UTF-8";
#endif
}

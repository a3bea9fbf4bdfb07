// Kept apart from the tests: Xlib's macros (Status, None, ScreenOfDisplay) would clash
// with the names of wx and the tests.
#include "wheel_sim.h"

#if defined(__WXGTK__)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>

bool TurnWheelWhereThePointerIs(int notches, bool shift)
{
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return false;
    const KeyCode shiftKey = XKeysymToKeycode(x, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(x, shiftKey, True, 0);
    for (int i = 0; i < std::abs(notches); ++i) {
        const unsigned button = notches > 0 ? 4 : 5; // the wheel's buttons in X
        XTestFakeButtonEvent(x, button, True, 0);
        XTestFakeButtonEvent(x, button, False, 0);
    }
    if (shift) XTestFakeKeyEvent(x, shiftKey, False, 0);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}
#else
bool TurnWheelWhereThePointerIs(int, bool) { return false; }
#endif

// The mouse wheel for GUI tests: wxUIActionSimulator has no wheel.
#pragma once

/// Turns the wheel by notches (positive: away from the operator) where the pointer is,
/// with Shift held if asked, through the X server's test extension as a real wheel would.
/// False where there is no X server to do it (the caller then sends the event itself).
bool TurnWheelWhereThePointerIs(int notches, bool shift);

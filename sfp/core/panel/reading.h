// The arithmetic of one reading: the sample count actually used, and the common volt
// scale on which both channels are drawn.
#pragma once

#include <cstdint>

/// The count a reading uses for the typed count: at most the buffers' capacity, and 10
/// samples for a zero, negative or unreadable count.
std::int32_t ReadingCount(std::int32_t typed);

/// Brings n samples of a channel whose range is r volts onto the display's scale, on
/// which ±32768 stands for ±full volts. Unchanged when r equals full exactly or full is
/// 0 V; otherwise
/// each sample is multiplied by r / full, truncated toward zero and saturated at the
/// 16-bit limits (a sample must never wrap round to the other side of the screen).
void RescaleToCommonAxis(std::int16_t* samples, std::int32_t n, double r, double full);

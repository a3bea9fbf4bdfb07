// The panel's display as the tests draw it: 299 x 227 client pixels, a plot of 288 columns
// (6 .. 293) and rows 6 .. 221.
#pragma once

inline constexpr int LEFT = 6, TOP = 6, RIGHT = 293, BOTTOM = 221;

// What "show levels" draws over the traces: for each measured channel its high and low
// state levels, the 50 % reference level between them, and a mark at each crossing the
// timing measurements used, so the operator sees what was measured. Drawn only while the
// operator has it on; without it the display's pixels are what they always were.
#pragma once

#include "base/canvas.h"
#include "display/xy_display_model.h"

#include <vector>

/// @brief The levels and crossings of one trace, in the display's data coordinates (y as
/// the trace's samples are drawn, x as the sample index).
struct CLevelsOverlayTrace {
    int nSlot = 1; ///< the trace slot the levels belong to
    double dHigh = 0.0;
    double dLow = 0.0;
    double dMid = 0.0;
    std::vector<double> crossings; ///< x of each 50 % crossing used, in record order
};

/// @brief Everything "show levels" draws.
struct CLevelsOverlay {
    std::vector<CLevelsOverlayTrace> traces;
};

/// The colour of a slot's levels and marks: apart from both traces and from the cursors,
/// so a level that lies on a flat top stays visible over the trace.
ColorRef LevelsColour(int slot);

/// Draws the overlay inside the plot rectangle of a drawing that scaling describes: high
/// and low as dashed lines across the plot, 50 % as a dotted line, and each crossing inside
/// the visible window as a short vertical mark on the 50 % line (one per pixel column).
/// Levels outside the plot are left out; nothing is drawn without a scale.
void DrawLevelsOverlay(CCanvas& canvas, const CXYScaling& scaling, const CLevelsOverlay& overlay);

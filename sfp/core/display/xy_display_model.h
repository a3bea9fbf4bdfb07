// What the XY waveform display holds: ten trace slots, the visible window of the data
// plane, the grid, and the mapping of data coordinates onto pixels.
//
// The panel fills the display after every reading with the 16-bit codes of each enabled
// channel (x is the sample index); the other operations let a caller give traces their
// own x values, an x offset, double samples or a colour. The display keeps copies of all
// data, so the panel's buffers may change under it.
#pragma once

#include "base/canvas.h"
#include "base/colors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

/// Number of trace slots; slots are numbered 1 .. XY_SLOT_COUNT in every operation.
inline constexpr int XY_SLOT_COUNT = 10;

/// traceState codes: the sign is the visibility, the magnitude the sample type.
enum XYTraceState : std::int16_t {
    XY_TRACE_NONE = 0,   ///< never given samples nor shown; hidden
    XY_TRACE_INT16 = 1,  ///< 16-bit samples, shown (-1 hidden)
    XY_TRACE_DOUBLE = 4, ///< double samples, shown (-4 hidden)
};

/// xState codes: where a slot's x coordinates come from.
enum XYXState : std::int16_t {
    XY_X_NONE = 0,   ///< no x data of its own
    XY_X_INT16 = 1,  ///< x values as int16
    XY_X_DOUBLE = 4, ///< x values as doubles
    XY_X_OFFSET = 8, ///< one double: an offset added to the sample index
};

/// @brief One trace slot: colour, state, samples and x data, all owned.
struct CXYTraceSlot {
    ColorRef crTrace = 0x00FFFFFF;
    std::int16_t nTraceState = XY_TRACE_NONE;
    std::int16_t nXState = XY_X_NONE;
    std::int32_t nTraceCount = 0;
    std::int32_t nXCount = 0;
    std::unique_ptr<std::int16_t[]> pTraceInt16;
    std::unique_ptr<double[]> pTraceDouble;
    std::unique_ptr<std::int16_t[]> pXInt16;
    std::unique_ptr<double[]> pXDouble;
};

/// @brief Trace storage and visible window of the XY display; every operation that is
/// not refused returns true, meaning "redraw the display".
class CXYDisplayModel {
public:
    /// Asked before each allocation with its size in bytes; false makes the allocation fail
    /// as if memory were exhausted. Empty: every allocation is attempted.
    using AllocationGate = std::function<bool(std::size_t nBytes)>;

    CXYDisplayModel();
    CXYDisplayModel(const CXYDisplayModel&) = delete;
    CXYDisplayModel& operator=(const CXYDisplayModel&) = delete;

    /// Visible window: x from xStart to xStart + xSpan, y from yStart to yStart + ySpan.
    bool SetAxisRange(double xStart, double xSpan, double yStart, double ySpan);
    /// Grid colour, steps (0 or less: no lines), minor ticks per step (negative: 0), origins.
    bool SetGrid(ColorRef gridColour, double xGridStep, std::int32_t xMinorTicks,
                 double xGridOrigin, double yGridStep, std::int32_t yMinorTicks,
                 double yGridOrigin);
    /// Shows or hides a slot; a slot never used before becomes a shown 16-bit slot.
    bool ShowTrace(std::int32_t slot, bool show);
    /// Replace a slot's samples by a copy of count 16-bit / double samples.
    bool SetTraceInt16(std::int32_t slot, std::int32_t count, const std::int16_t* samples);
    bool SetTraceDouble(std::int32_t slot, std::int32_t count, const double* samples);
    /// Replace a slot's x data by a copy of count 16-bit / double x values.
    bool SetXInt16(std::int32_t slot, std::int32_t count, const std::int16_t* values);
    bool SetXDouble(std::int32_t slot, std::int32_t count, const double* values);
    /// Gives slot 2 .. 10 an x offset added to its sample index (slot 1 is refused).
    bool SetXOffset(std::int32_t slot, double offset);
    bool SetTraceColour(std::int32_t slot, ColorRef colour);

    /// Test seam: decides whether each allocation may go ahead.
    void SetAllocationGate(AllocationGate gate) { m_fnAllocationGate = std::move(gate); }

    /// Slot by index 0 .. XY_SLOT_COUNT - 1 (slot number - 1).
    const CXYTraceSlot& Slot(int index) const { return m_slots[index]; }
    std::int32_t GetBackgroundBrush() const { return m_nBackgroundBrush; }
    double GetXMin() const { return m_dXMin; }
    double GetXMax() const { return m_dXMax; }
    double GetYMin() const { return m_dYMin; }
    double GetYMax() const { return m_dYMax; }
    double GetXGridStep() const { return m_dXGridStep; }
    double GetXGridOrigin() const { return m_dXGridOrigin; }
    double GetYGridStep() const { return m_dYGridStep; }
    double GetYGridOrigin() const { return m_dYGridOrigin; }
    std::int32_t GetXMinorTicks() const { return m_nXMinorTicks; }
    std::int32_t GetYMinorTicks() const { return m_nYMinorTicks; }
    ColorRef GetGridColour() const { return m_crGrid; }

private:
    template <typename T> std::unique_ptr<T[]> Allocate(std::int32_t count);
    template <typename T> bool SetTrace(std::int32_t slot, std::int32_t count, const T* samples);
    template <typename T> bool SetX(std::int32_t slot, std::int32_t count, const T* values);

    std::int32_t m_nBackgroundBrush = 4; // stock object 4: the black brush
    double m_dXMin = 0.0;
    double m_dXMax = 1000.0;
    double m_dYMin = 0.0;
    double m_dYMax = 32767.0;
    double m_dXGridStep = 0.0;
    double m_dXGridOrigin = 0.0;
    double m_dYGridStep = 0.0;
    double m_dYGridOrigin = 0.0;
    std::int32_t m_nXMinorTicks = 0;
    std::int32_t m_nYMinorTicks = 0;
    ColorRef m_crGrid = 0x00FFFFFF;
    CXYTraceSlot m_slots[XY_SLOT_COUNT];
    AllocationGate m_fnAllocationGate;
};

/// @brief Data-to-pixel mapping of one drawing: the plot rectangle (inclusive bounds) and
/// the scale factors derived from the visible window.
class CXYScaling {
public:
    /// Pixel positions further out than this are held at it: far outside any plot, and
    /// small enough that a few pixels of arithmetic on them cannot overflow.
    static constexpr int PIXEL_LIMIT = 1 << 24;

    CXYScaling(const CXYDisplayModel& model, int left, int top, int right, int bottom);
    /// The same with the x range xMin .. xMax in place of the model's (a zoomed view).
    CXYScaling(const CXYDisplayModel& model, double xMin, double xMax, int left, int top, int right,
               int bottom);

    int Left() const { return m_nLeft; }
    int Top() const { return m_nTop; }
    int Right() const { return m_nRight; }
    int Bottom() const { return m_nBottom; }
    double XScale() const { return m_dXScale; }
    double YScale() const { return m_dYScale; }
    /// Grid origins in pixels, not rounded.
    double X0() const { return m_dX0; }
    double Y0() const { return m_dY0; }
    /// xMin < xMax (and yMin < yMax), both finite with a finite span: the grid and the
    /// axes are drawn only then.
    bool XRangeValid() const { return m_bXValid; }
    bool YRangeValid() const { return m_bYValid; }
    /// The range has a scale: both ends finite, a finite span, and the ends differ. A
    /// reversed range has one (it mirrors the plot); traces are drawn only with both.
    bool XHasScale() const { return m_bXScaled; }
    bool YHasScale() const { return m_bYScaled; }
    /// At least one pixel column and one row.
    bool PlotNonEmpty() const { return m_nRight >= m_nLeft && m_nBottom >= m_nTop; }

    /// Pixel column / row of a data value; .5 rounds down (0.49 is added before the cut).
    int MapX(double x) const;
    int MapY(double y) const;
    /// The x and y ranges this scaling maps.
    double XMin() const { return m_dXMin; }
    double XMax() const { return m_dXMax; }
    double YMin() const { return m_dYMin; }
    double YMax() const { return m_dYMax; }
    /// Column of x before rounding; the data value a pixel column / row stands for.
    double MapXExact(double x) const { return (x - m_dXMin) * m_dXScale + m_nLeft; }
    double UnmapX(int px) const { return m_dXMin + (px - m_nLeft) / m_dXScale; }
    double UnmapY(int py) const { return m_dYMin + (py - m_nBottom) / m_dYScale; }
    /// Clamps a vertex into the plot rectangle; true when it lay outside.
    bool Clamp(int& px, int& py) const;

    /// trunc(v + 0.49), held within +-PIXEL_LIMIT (NaN counts as far up / far left).
    static int Pix(double v);
    /// trunc(v) held within +-PIXEL_LIMIT, NaN as -PIXEL_LIMIT.
    static int TruncToPixel(double v);

private:
    int m_nLeft;
    int m_nTop;
    int m_nRight;
    int m_nBottom;
    double m_dXMin;
    double m_dXMax;
    double m_dYMin;
    double m_dYMax;
    double m_dXScale = 0.0;
    double m_dYScale = 0.0;
    double m_dX0 = 0.0;
    double m_dY0 = 0.0;
    bool m_bXValid;
    bool m_bYValid;
    bool m_bXScaled;
    bool m_bYScaled;
};

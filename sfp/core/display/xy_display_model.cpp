// Trace storage and scaling of the XY display.
//
// Each data operation copies the caller's array into storage the display owns. An array
// is reused when a slot gets the same number of samples of the same type again, which is
// what happens after every reading, so a steady stream of readings allocates nothing.
// Allocation never throws: when memory is short the operator is told "Out of Memory" and
// the slot is left without data (and is then not drawn), as the rest of the panel carries on.
#include "display/xy_display_model.h"

#include "base/string_table.h"
#include "base/ui_services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace {

// Slots 1 .. 10 to their index; -1 when the number is outside first .. XY_SLOT_COUNT.
int SlotIndex(std::int32_t slot, std::int32_t first = 1)
{
    return (slot >= first && slot <= XY_SLOT_COUNT) ? slot - 1 : -1;
}

// The initial colours: yellow, cyan, red, green (palette-relative), the rest white.
constexpr ColorRef INITIAL_TRACE_COLOUR[XY_SLOT_COUNT] = {
    kTraceColors[0], kTraceColors[1], kTraceColors[2], kTraceColors[3], 0x00FFFFFF,
    0x00FFFFFF,      0x00FFFFFF,      0x00FFFFFF,      0x00FFFFFF,      0x00FFFFFF,
};

template <typename T> std::int16_t TraceStateOf()
{
    return std::is_same_v<T, std::int16_t> ? XY_TRACE_INT16 : XY_TRACE_DOUBLE;
}

} // namespace

CXYDisplayModel::CXYDisplayModel()
{
    for (int i = 0; i < XY_SLOT_COUNT; ++i)
        m_slots[i].crTrace = INITIAL_TRACE_COLOUR[i];
}

template <typename T> std::unique_ptr<T[]> CXYDisplayModel::Allocate(std::int32_t count)
{
    const auto n = static_cast<std::size_t>(count);
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
    if (m_fnAllocationGate && !m_fnAllocationGate(n * sizeof(T))) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

bool CXYDisplayModel::SetAxisRange(double xStart, double xSpan, double yStart, double ySpan)
{
    m_dXMin = xStart;
    m_dXMax = xStart + xSpan;
    m_dYMin = yStart;
    m_dYMax = yStart + ySpan;
    return true;
}

bool CXYDisplayModel::SetGrid(ColorRef gridColour, double xGridStep, std::int32_t xMinorTicks,
                              double xGridOrigin, double yGridStep, std::int32_t yMinorTicks,
                              double yGridOrigin)
{
    m_crGrid = gridColour;
    m_dXGridStep = xGridStep;
    m_nXMinorTicks = std::max<std::int32_t>(xMinorTicks, 0);
    m_dXGridOrigin = xGridOrigin;
    m_dYGridStep = yGridStep;
    m_nYMinorTicks = std::max<std::int32_t>(yMinorTicks, 0);
    m_dYGridOrigin = yGridOrigin;
    return true;
}

bool CXYDisplayModel::ShowTrace(std::int32_t slot, bool show)
{
    const int i = SlotIndex(slot);
    if (i < 0) return false;
    std::int16_t& state = m_slots[i].nTraceState;
    if (state == XY_TRACE_NONE) state = XY_TRACE_INT16;
    if ((show && state < 0) || (!show && state > 0)) state = static_cast<std::int16_t>(-state);
    return true;
}

template <typename T>
bool CXYDisplayModel::SetTrace(std::int32_t slot, std::int32_t count, const T* samples)
{
    const int i = SlotIndex(slot);
    if (i < 0) return false;
    count = std::max<std::int32_t>(count, 0);
    // Samples promised but not given: refuse rather than read from nowhere.
    if (count > 0 && samples == nullptr) return false;

    constexpr bool isInt16 = std::is_same_v<T, std::int16_t>;
    CXYTraceSlot& s = m_slots[i];
    const std::int16_t state = s.nTraceState;
    const std::int16_t magnitude = static_cast<std::int16_t>(state < 0 ? -state : state);
    std::unique_ptr<T[]>& mine = [&]() -> std::unique_ptr<T[]>& {
        if constexpr (isInt16)
            return s.pTraceInt16;
        else
            return s.pTraceDouble;
    }();

    // The array of the other type goes; ours is kept only for the same count.
    if (magnitude != TraceStateOf<T>()) {
        if constexpr (isInt16)
            s.pTraceDouble.reset();
        else
            s.pTraceInt16.reset();
    } else if (count != s.nTraceCount) {
        mine.reset();
    }
    if (count != 0 && !mine) {
        s.nTraceCount = 0;
        mine = Allocate<T>(count);
        if (!mine) {
            Ui().MessageBox(LoadSfpString(IDS_OUT_OF_MEMORY));
            return false;
        }
    }
    s.nTraceCount = count;
    if (count != 0) std::memcpy(mine.get(), samples, static_cast<std::size_t>(count) * sizeof(T));
    // A slot never shown stays hidden until ShowTrace shows it.
    s.nTraceState = static_cast<std::int16_t>(state > 0 ? TraceStateOf<T>() : -TraceStateOf<T>());
    return true;
}

bool CXYDisplayModel::SetTraceInt16(std::int32_t slot, std::int32_t count,
                                    const std::int16_t* samples)
{
    return SetTrace(slot, count, samples);
}

bool CXYDisplayModel::SetTraceDouble(std::int32_t slot, std::int32_t count, const double* samples)
{
    return SetTrace(slot, count, samples);
}

template <typename T>
bool CXYDisplayModel::SetX(std::int32_t slot, std::int32_t count, const T* values)
{
    const int i = SlotIndex(slot);
    if (i < 0) return false;
    count = std::max<std::int32_t>(count, 0);
    if (count > 0 && values == nullptr) return false;

    constexpr bool isInt16 = std::is_same_v<T, std::int16_t>;
    constexpr std::int16_t myState = isInt16 ? XY_X_INT16 : XY_X_DOUBLE;
    CXYTraceSlot& s = m_slots[i];
    std::unique_ptr<T[]>& mine = [&]() -> std::unique_ptr<T[]>& {
        if constexpr (isInt16)
            return s.pXInt16;
        else
            return s.pXDouble;
    }();

    if constexpr (isInt16) {
        if (s.nXState == XY_X_DOUBLE || s.nXState == XY_X_OFFSET) s.pXDouble.reset();
    } else {
        if (s.nXState == XY_X_INT16) s.pXInt16.reset();
        if (s.nXState == XY_X_OFFSET) s.pXDouble.reset();
    }
    if (s.nXState == myState && count != s.nXCount) mine.reset();
    if (count != 0 && !mine) {
        s.nXCount = 0;
        mine = Allocate<T>(count);
        if (!mine) {
            Ui().MessageBox(LoadSfpString(IDS_OUT_OF_MEMORY));
            return false;
        }
    }
    s.nXCount = count;
    if (count != 0) std::memcpy(mine.get(), values, static_cast<std::size_t>(count) * sizeof(T));
    s.nXState = count != 0 ? myState : std::int16_t{XY_X_NONE};
    return true;
}

bool CXYDisplayModel::SetXInt16(std::int32_t slot, std::int32_t count, const std::int16_t* values)
{
    return SetX(slot, count, values);
}

bool CXYDisplayModel::SetXDouble(std::int32_t slot, std::int32_t count, const double* values)
{
    return SetX(slot, count, values);
}

bool CXYDisplayModel::SetXOffset(std::int32_t slot, double offset)
{
    // Slot 1's x data is the shared x axis of the others; it cannot be an offset.
    const int i = SlotIndex(slot, 2);
    if (i < 0) return false;
    CXYTraceSlot& s = m_slots[i];
    s.pXInt16.reset();
    s.pXDouble.reset();
    s.nXCount = 0;
    s.pXDouble = Allocate<double>(1);
    if (!s.pXDouble) {
        Ui().MessageBox(LoadSfpString(IDS_OUT_OF_MEMORY));
        return false;
    }
    s.nXCount = 1;
    s.pXDouble[0] = offset;
    s.nXState = XY_X_OFFSET;
    return true;
}

bool CXYDisplayModel::SetTraceColour(std::int32_t slot, ColorRef colour)
{
    const int i = SlotIndex(slot);
    if (i < 0) return false;
    m_slots[i].crTrace = colour;
    return true;
}

// ---------------------------------------------------------------------------------------

namespace {

// An equal range, or one with an end or a span that is not finite, has no scale.
bool RangeScaled(double lo, double hi)
{
    return std::isfinite(lo) && std::isfinite(hi) && lo != hi && std::isfinite(hi - lo);
}

bool RangeValid(double lo, double hi) { return RangeScaled(lo, hi) && lo < hi; }

} // namespace

CXYScaling::CXYScaling(const CXYDisplayModel& model, int left, int top, int right, int bottom)
    : CXYScaling(model, model.GetXMin(), model.GetXMax(), left, top, right, bottom)
{
}

CXYScaling::CXYScaling(const CXYDisplayModel& model, double xMin, double xMax, int left, int top,
                       int right, int bottom)
    : m_nLeft(left), m_nTop(top), m_nRight(right), m_nBottom(bottom), m_dXMin(xMin), m_dXMax(xMax),
      m_dYMin(model.GetYMin()), m_dYMax(model.GetYMax()), m_bXValid(RangeValid(xMin, xMax)),
      m_bYValid(RangeValid(model.GetYMin(), model.GetYMax())), m_bXScaled(RangeScaled(xMin, xMax)),
      m_bYScaled(RangeScaled(model.GetYMin(), model.GetYMax()))
{
    // Without a scale the factor is left at 0: nothing divides by an empty span. A
    // reversed range gives a negative x factor (or a positive y one): the plot mirrors.
    if (m_bXScaled) {
        m_dXScale = (static_cast<double>(right) - left - 1) / (xMax - xMin);
        m_dX0 = (model.GetXGridOrigin() - m_dXMin) * m_dXScale + left;
    }
    if (m_bYScaled) {
        m_dYScale = (static_cast<double>(top) - bottom + 1) / (model.GetYMax() - model.GetYMin());
        m_dY0 = (model.GetYGridOrigin() - m_dYMin) * m_dYScale + bottom;
    }
}

int CXYScaling::TruncToPixel(double v)
{
    if (!(v > -PIXEL_LIMIT)) // also NaN
        return -PIXEL_LIMIT;
    if (v >= PIXEL_LIMIT) return PIXEL_LIMIT;
    return static_cast<int>(v); // the conversion cuts towards zero
}

int CXYScaling::Pix(double v) { return TruncToPixel(v + 0.49); }

int CXYScaling::MapX(double x) const
{
    return TruncToPixel((x - m_dXMin) * m_dXScale + 0.49 + m_nLeft);
}

int CXYScaling::MapY(double y) const
{
    return TruncToPixel((y - m_dYMin) * m_dYScale + 0.49 + m_nBottom);
}

bool CXYScaling::Clamp(int& px, int& py) const
{
    bool outside = false;
    if (py < m_nTop) {
        py = m_nTop;
        outside = true;
    } else if (py > m_nBottom) {
        py = m_nBottom;
        outside = true;
    }
    if (px < m_nLeft) {
        px = m_nLeft;
        outside = true;
    } else if (px > m_nRight) {
        px = m_nRight;
        outside = true;
    }
    return outside;
}

// The display's cursors: two time cursors and two voltage cursors, and what they read.
//
// Positions are held in the display's data units (x: sample index, y: the code on the
// common volt axis the panel draws both channels on), so they stay on the same instant and
// level while the view zooms and pans. The units of a reading turn them into seconds and
// volts; a reading whose sample period the instrument has not reported reads its times in
// samples, and one without a volt scale its levels in codes.
#pragma once

#include "display/xy_display_model.h"

#include <cstdint>
#include <string>
#include <vector>

/// Cursor numbers: the keys 1 .. 4 pick them in this order.
enum XYCursorId : int {
    XY_CURSOR_NONE = -1,
    XY_CURSOR_T1 = 0,
    XY_CURSOR_T2 = 1,
    XY_CURSOR_V1 = 2,
    XY_CURSOR_V2 = 3,
};

/// @brief A channel's interpolated value at both time cursors.
struct CXYChannelReadout {
    bool bValid = false; ///< the slot is shown, has samples, and both cursors lie on them
    double dAtT1 = 0.0;
    double dAtT2 = 0.0;
    double dDiff = 0.0; ///< at t2 minus at t1
};

/// @brief What the cursors read, in seconds and volts (or samples and codes, see bTimeInSamples
/// and bVoltsInCodes). Only the parts of cursors that are on are valid.
struct CXYCursorReadout {
    bool bTime = false; ///< the time cursors are on: t1, t2, dt, the channels
    bool bVolt = false; ///< the voltage cursors are on: v1, v2, dv
    bool bTimeInSamples = false;
    bool bVoltsInCodes = false;
    double t1 = 0.0, t2 = 0.0, dt = 0.0;
    bool bInvDt = false; ///< 1/dt exists (dt is not 0, and in seconds)
    double invDt = 0.0;
    double v1 = 0.0, v2 = 0.0, dv = 0.0;
    /// Channels 1 and 2 (slots 1 and 2).
    CXYChannelReadout channel[2];
};

/// @brief Cursor state: which cursors are on, where they are, which one is picked.
class CXYCursors {
public:
    /// A press this close to a cursor line (in pixels) grabs it.
    static constexpr int GRAB_PIXELS = 3;
    /// A time cursor snaps to a crossing this close (in pixels) while Ctrl is held.
    static constexpr int SNAP_PIXELS = 5;

    /// Turns the time (or voltage) cursors on or off. Turned on, they are placed at a third
    /// and two thirds of what the scaling shows (voltage: at a quarter and three quarters of
    /// the height), and the first of them is picked.
    void ShowTime(bool on, const CXYScaling& sc);
    void ShowVolt(bool on, const CXYScaling& sc);
    /// Escape: both pairs off, nothing picked.
    void HideAll();
    bool TimeOn() const { return m_bTime; }
    bool VoltOn() const { return m_bVolt; }
    bool AnyOn() const { return m_bTime || m_bVolt; }

    /// Position of a cursor in data units (x for T1/T2, y for V1/V2).
    double Position(int id) const { return m_dPos[id]; }
    void SetPosition(int id, double value) { m_dPos[id] = value; }
    bool IsOn(int id) const;
    /// The picked cursor (the keys move it), or XY_CURSOR_NONE.
    int Selected() const { return m_nSelected; }
    /// Picks a cursor that is on; false (nothing changes) for one that is off.
    bool Select(int id);

    /// The cursor whose line lies within GRAB_PIXELS of the point, the closest one (a
    /// time cursor before a voltage one at equal distance); XY_CURSOR_NONE when none.
    int HitTest(const CXYScaling& sc, int px, int py) const;
    /// Drags cursor id to the pixel: held inside the plot, and a time cursor inside
    /// [recordMin, recordMax]. With crossings (x positions, for a snap) given, a time cursor
    /// goes to the nearest one within SNAP_PIXELS instead, if any.
    void DragTo(int id, const CXYScaling& sc, int px, int py, double recordMin, double recordMax,
                const std::vector<double>* crossings = nullptr);
    /// An arrow key on the picked cursor: steps of one pixel, or of one sample (time) or
    /// one code (voltage) when fine. dir is -1 or +1 (left/down, right/up). False when the
    /// key does not move the picked cursor (none picked, or an arrow across its line).
    bool Step(const CXYScaling& sc, bool horizontalKey, int dir, bool fine, double recordMin,
              double recordMax);

    /// The samples k between the two time cursors (inclusive) of an n-sample trace:
    /// [first, end); empty while the time cursors are off.
    void TimeSamples(std::int32_t n, std::int32_t& first, std::int32_t& end) const;

    /// Units of the data: seconds per x unit (0: not known) and volts per y unit (0: not
    /// known).
    void SetUnits(double secondsPerX, double voltsPerY);
    double SecondsPerX() const { return m_dSecondsPerX; }
    double VoltsPerY() const { return m_dVoltsPerY; }

    /// The readout of the cursors that are on, with the channels' values interpolated
    /// from the model's slots 1 and 2.
    CXYCursorReadout Readout(const CXYDisplayModel& model) const;

private:
    bool m_bTime = false;
    bool m_bVolt = false;
    double m_dPos[4] = {0.0, 0.0, 0.0, 0.0};
    int m_nSelected = XY_CURSOR_NONE;
    double m_dSecondsPerX = 0.0;
    double m_dVoltsPerY = 0.0;
};

/// A slot's value at x (a sample index), linear between the samples either side; false when
/// the slot is not shown, has no samples, is not drawn against its sample index, or x lies
/// outside 0 .. count - 1.
bool InterpolatedValue(const CXYDisplayModel& model, int slotIndex, double x, double& value);

/// The readout as the display prints it in its corner, one line each: times, their
/// difference, levels, and one line per channel; only the parts that are on.
std::vector<std::string> ReadoutLines(const CXYCursorReadout& r);
/// A value with an engineering prefix and 4 significant digits, in the C locale ("2.500 ms").
std::string EngineeringText(double value, const char* unit);

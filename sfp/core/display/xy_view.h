// Zoom and pan of the display's time axis.
//
// The record is the x range the panel sets after a reading (0 to the sample count): the
// default picture shows all of it. Zooming narrows the visible x range about a point that
// keeps its place on the screen; panning slides it. The view never leaves the record, and
// narrows to no fewer than MIN_SPAN samples across the plot, where each sample is already
// far wider than its mark. A view as wide as the record is the default picture itself, so
// the display then draws exactly as it does unzoomed.
#pragma once

#include <cstdint>

/// @brief The part of the record the display shows on its time axis.
class CXYView {
public:
    /// Each wheel notch, + or - changes the span by this factor.
    static constexpr double ZOOM_STEP = 1.5;
    /// The narrowest view, in x units (samples), across the whole plot.
    static constexpr double MIN_SPAN = 10.0;

    /// The record's x range (the default picture's). A zoom is kept across a new record, as
    /// an oscilloscope keeps its time base: moved back inside it, and given up only when the
    /// new record is no wider than the view. False when nothing visible changed.
    bool SetRecord(double recordMin, double recordMax);

    bool IsZoomed() const { return m_bZoomed; }
    /// The visible x range: the record's while not zoomed.
    double XMin() const { return m_bZoomed ? m_dMin : m_dRecordMin; }
    double XMax() const { return m_bZoomed ? m_dMax : m_dRecordMax; }
    double RecordMin() const { return m_dRecordMin; }
    double RecordMax() const { return m_dRecordMax; }

    /// Narrows the view by factor (> 1 zooms in, < 1 zooms out) keeping x where it is on
    /// the screen, within the limits above. False when the view did not change (a record
    /// with no valid range, the narrowest view already, the whole record already).
    bool ZoomAbout(double x, double factor);
    /// Zoom about the middle of the view (the + and - keys).
    bool ZoomCentre(double factor) { return ZoomAbout((XMin() + XMax()) / 2, factor); }
    /// Slides the view by dx x units, stopping at the record's ends. False when it did
    /// not move.
    bool Pan(double dx);
    /// Back to the default picture. False when it was there already.
    bool Reset();

    /// The samples k of an n-sample trace with XMin() <= k <= XMax(): [first, end).
    void VisibleSamples(std::int32_t n, std::int32_t& first, std::int32_t& end) const;

private:
    bool RecordValid() const;
    bool Apply(double lo, double hi);

    double m_dRecordMin = 0.0;
    double m_dRecordMax = 1000.0;
    bool m_bZoomed = false;
    double m_dMin = 0.0;
    double m_dMax = 1000.0;
};

/// The samples k of an n-sample trace with lo <= k <= hi, as [first, end); empty when
/// none (also for NaN bounds).
void SamplesBetween(double lo, double hi, std::int32_t n, std::int32_t& first, std::int32_t& end);

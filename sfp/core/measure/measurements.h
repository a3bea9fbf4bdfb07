// Automatic measurements of one reading, from the instrument's codes and ranges: levels,
// timing at the 50 % reference level, and the delay and phase between the two channels.
//
// Everything here works on the samples as the instrument delivered them (int16 codes,
// +-32767 = +-range volts), never on the display's thinned picture. A measurement that
// cannot be made carries no number and a short reason, which the measurements window and
// mtq2718-capture show as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

/// The measurements, in the order tables list them. The per-channel ones come first;
/// delay and phase are between channels 1 and 2.
enum MeasureId : int {
    MEAS_VMAX = 0,
    MEAS_VMIN,
    MEAS_VPP,
    MEAS_MEAN,
    MEAS_RMS,
    MEAS_AC_RMS, // the RMS with the mean taken out
    MEAS_HIGH,   // state levels: modes of the code histogram's upper and lower halves
    MEAS_LOW,
    MEAS_AMPLITUDE, // high - low
    MEAS_FREQUENCY,
    MEAS_PERIOD,
    MEAS_POS_WIDTH,
    MEAS_NEG_WIDTH,
    MEAS_DUTY, // percent
    MEAS_RISE, // 10 % to 90 %, mean over the record's rising edges
    MEAS_FALL,
    MEAS_OVERSHOOT, // percent of the amplitude
    MEAS_PRESHOOT,
    MEAS_EDGES,      // count of transitions
    MEAS_CYCLE_MEAN, // over whole periods only
    MEAS_CYCLE_RMS,
    MEAS_DELAY, // channel 2's first rising 50 % crossing minus channel 1's
    MEAS_PHASE, // degrees, from the delay and channel 1's period
    MEAS_COUNT
};

/// The measurements each channel has; MEAS_DELAY and MEAS_PHASE are the pair's.
constexpr int kChannelMeasureCount = MEAS_DELAY;

/// What a measurement's number is, for its text.
enum MeasureQuantity : int {
    QUANTITY_VOLTAGE = 0, // "V"
    QUANTITY_TIME,        // "s"
    QUANTITY_FREQUENCY,   // "Hz"
    QUANTITY_PERCENT,     // "%"
    QUANTITY_DEGREES,     // "deg"
    QUANTITY_COUNT,       // no unit
};

/// @brief A measurement's name and unit, as the tables and the CSV show them.
struct CMeasureInfo {
    MeasureId id;
    const char* name; // "vmax", "ac_rms", "pos_width", ...
    const char* unit; // SI unit without prefix: "V", "s", "Hz", "%", "deg" or ""
    MeasureQuantity quantity;
};

/// The table of all measurements, indexed by MeasureId.
extern const CMeasureInfo kMeasureInfo[MEAS_COUNT];
/// The id of a measurement's name; nullopt for an unknown name.
std::optional<MeasureId> MeasureIdFromName(const char* name);

/// Reasons a measurement has no number (the texts are shown as they stand).
namespace measure_reason {
extern const char* const kChannelOff;        // "channel off"
extern const char* const kNoSamples;         // "no samples in the gate"
extern const char* const kClipped;           // "clipped: the signal exceeds the range"
extern const char* const kLevelsExtremes;    // "no flat top or base: levels are the extremes"
extern const char* const kNoAmplitude;       // "no amplitude: the signal is flat"
extern const char* const kFewRising;         // "fewer than two rising edges"
extern const char* const kFewFalling;        // "fewer than two falling edges"
extern const char* const kNoPeriod;          // "no whole period in the gate"
extern const char* const kNoRisingEdge;      // "no rising edge"
extern const char* const kNoFallingEdge;     // "no falling edge"
extern const char* const kPeriodUnknown;     // "sample period unknown"
extern const char* const kNeedsBothChannels; // "needs channels 1 and 2"
extern const char* const kChannel1NoPeriod;  // "channel 1 has no period"
extern const char* const kNoPulse;           // "no complete pulse"
extern const char* const kIrregular;         // "irregular edges: no steady period"
extern const char* const kNoRising1;         // "no rising edge on channel 1"
extern const char* const kNoRising2;         // "no rising edge on channel 2"
} // namespace measure_reason

/// @brief One measurement: a number, or the reason there is none.
struct CMeasurement {
    std::optional<double> value; // in SI units ("V", "s", "Hz", "%", "deg")
    /// Why there is no value (null when there is one). Also set next to a value that is
    /// less than it seems: high and low after the levels fell back to the extremes.
    const char* reason = nullptr;
    /// The finest step the data supports for this value, in its unit (the code step for a
    /// voltage, about a tenth of the sample period for one crossing, less where the value
    /// averages many crossings); 0 when unknown. The texts show digits down to it.
    double resolution = 0.0;
};

/// @brief One 50 % crossing: where the signal left the hysteresis band on the far side.
struct CCrossing {
    /// Seconds, interpolated linearly between the two samples either side (in samples from
    /// sample 0 when the sample period is unknown).
    double time;
    bool rising;
};

/// @brief The measurements of one channel, and what they were taken from (for the
/// "show levels" overlay).
struct CChannelMeasurements {
    bool on = false; // false: every value has reason "channel off"
    std::array<CMeasurement, kChannelMeasureCount> values{};
    /// No clear flat top or base: high and low are vmax and vmin.
    bool levelsFallback = false;
    /// A sample of the gate at +-32767: the signal exceeds the range.
    bool clipped = false;
    // Levels in volts (valid when on and the gate holds samples).
    double high = 0.0;
    double low = 0.0;
    double mid = 0.0;     // the 50 % reference level
    double level10 = 0.0; // the 10 % and 90 % levels of rise and fall
    double level90 = 0.0;
    /// Every 50 % crossing of the gate in time order (after hysteresis).
    std::vector<CCrossing> crossings;
    /// The part of crossings that frequency, period, widths, duty and the cycle values used
    /// (indices into crossings, [first, last]); first > last when none were.
    std::size_t periodFirst = 1;
    std::size_t periodLast = 0;
};

/// @brief A reading as the measurements need it.
struct CMeasureInput {
    struct Channel {
        const std::int16_t* codes = nullptr; // null: channel off
        double range = 0.0;                  // volts: code +-32767 = +-range
    };
    Channel channel[2];
    std::size_t count = 0;        // samples per channel
    double samplePeriod = 0.0;    // seconds; 0 when unknown: no timing measurements
    double firstSampleTime = 0.0; // seconds of sample 0 (negative with pre-trigger samples)
};

/// @brief The samples measured: [first, end) of the record, clamped to it. The default is
/// the whole record.
struct CMeasureGate {
    std::size_t first = 0;
    std::size_t end = std::numeric_limits<std::size_t>::max();

    /// The samples whose times lie in [start, stop] seconds (either order) of a record of
    /// count samples; an empty gate when none does.
    static CMeasureGate FromTimes(double start, double stop, double firstSampleTime,
                                  double samplePeriod, std::size_t count);
};

/// @brief All measurements of one reading.
struct CMeasurements {
    CChannelMeasurements channel[2];
    CMeasurement delay; // MEAS_DELAY
    CMeasurement phase; // MEAS_PHASE

    /// The measurement id of channel ch (0 or 1); for MEAS_DELAY and MEAS_PHASE ch does
    /// not matter.
    const CMeasurement& Get(int ch, MeasureId id) const;
};

/// Measures the gated part of a reading into out. out's buffers are reused, so a reading
/// after the first allocates nothing once the crossings fit.
void Measure(const CMeasureInput& input, const CMeasureGate& gate, CMeasurements& out);

/// The 50 % crossing of ch nearest to time (seconds), of either direction; nullopt when
/// the channel has none. For a time cursor's snap.
std::optional<double> NearestCrossing(const CChannelMeasurements& ch, double time);

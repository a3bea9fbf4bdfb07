// What the measurements window shows of a reading: the right value in the right cell, a
// reason and never a stale value, statistics that count each reading once, the clipboard's
// columns, and the levels where the display draws the traces.
#include "display/levels_overlay.h"
#include "measure_view/measure_sheet.h"
#include "panel/reading_record.h"
#include "panel/units.h"
#include "support/recording_canvas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 1000;
constexpr double kPeriod = 10e-6; // 100 samples per period of 1 kHz

// A 1 kHz square of +-volts on a range, high for duty of each period, as codes.
std::vector<std::int16_t> Square(double volts, double range, double duty)
{
    std::vector<std::int16_t> codes(kCount);
    for (int i = 0; i < kCount; ++i) {
        const double v = (i % 100) < duty * 100 ? volts : -volts;
        codes[i] = static_cast<std::int16_t>(std::lround(v / range * 32767.0));
    }
    return codes;
}

CReadingRecord Reading(const std::int16_t* ch1, double r1, const std::int16_t* ch2, double r2)
{
    CReadingRecord record;
    EXPECT_TRUE(
        record.Keep(kCount, ch1, r1, ch2, r2, kPeriod, 0, std::chrono::system_clock::now()));
    return record;
}

const std::vector<std::string>& Row(const CTextGrid& grid, const std::string& name,
                                    const std::string& channel = "")
{
    for (const std::vector<std::string>& row : grid.rows) {
        if (row[0] == name && (channel.empty() || row[1] == channel)) return row;
    }
    static const std::vector<std::string> none(8);
    ADD_FAILURE() << "no row " << name;
    return none;
}

double Number(const std::string& text, int kind) { return ParseUnitValue(text.c_str(), kind); }

TEST(MeasureSheetTest, EachValueInItsChannelsColumnAndAReasonWhereThereIsNone)
{
    const std::vector<std::int16_t> ch1 = Square(2.0, 8.0, 0.25);
    const CReadingRecord reading = Reading(ch1.data(), 8.0, nullptr, 0.0);
    CMeasureSheet sheet;
    EXPECT_EQ(Row(sheet.Values(), "frequency")[1], "no reading yet");

    sheet.Measure(reading, {}, true);
    const CTextGrid values = sheet.Values();
    EXPECT_EQ(values.headers,
              (std::vector<std::string>{"Measurement", "Ch. 1", "Ch. 2", "Ch. 1-2"}));
    ASSERT_EQ(values.rows.size(), static_cast<std::size_t>(MEAS_COUNT));
    // name, Ch. 1 as a number of its kind (-1: plain) and its unit, Ch. 2, Ch. 1-2
    const struct {
        const char* name;
        int kind;
        double want;
        double tolerance;
        const char* unit;
        const char* ch2;
        const char* pair;
    } kRows[] = {
        {"vmax", UNIT_VOLTAGE, 2.0, 0.001, " V", "channel off", ""},
        {"low", UNIT_VOLTAGE, -2.0, 0.001, " V", "channel off", ""},
        {"frequency", UNIT_FREQUENCY, 1000.0, 1.0, "kHz", "channel off", ""},
        {"duty", -1, 25.0, 0.5, " %", "channel off", ""},
        {"pos_width", UNIT_TIME, 250e-6, 1e-6, "us", "channel off", ""},
        {"delay", -1, 0.0, 0.0, nullptr, "", "needs channels 1 and 2"},
    };
    for (const auto& want : kRows) {
        const std::vector<std::string>& row = Row(values, want.name);
        if (want.unit != nullptr) {
            EXPECT_NEAR(Number(row[1], want.kind), want.want, want.tolerance)
                << want.name << row[1];
            EXPECT_TRUE(row[1].ends_with(want.unit)) << want.name << ": " << row[1];
        } else {
            EXPECT_EQ(row[1], "") << want.name;
        }
        EXPECT_EQ(row[2], want.ch2) << want.name;
        EXPECT_EQ(row[3], want.pair) << want.name;
    }

    // Between the time cursors while they are off: nothing measured, nothing left standing.
    sheet.SetGate(CMeasureSheet::GATE_CURSORS);
    sheet.Measure(reading, {}, false);
    EXPECT_EQ(Row(sheet.Values(), "frequency")[1], "the time cursors are off");
    EXPECT_EQ(Row(sheet.Values(), "vmax")[1], "the time cursors are off");
    EXPECT_TRUE(sheet.LevelsOverlay().traces.empty());
    // Between them: the gate is theirs (a quarter period from a rising edge: all high).
    CMeasureSheet::CGateSpans spans;
    spans.cursor1 = 124.0;
    spans.cursor2 = 101.0;
    sheet.Measure(reading, spans, false);
    EXPECT_NEAR(Number(Row(sheet.Values(), "vmin")[1], UNIT_VOLTAGE), 2.0, 0.001);
}

TEST(MeasureSheetTest, StatisticsCountEachReadingOnceAndStartAgainOnReset)
{
    const std::vector<std::int16_t> ch1 = Square(2.0, 8.0, 0.25);
    const std::vector<std::int16_t> ch2 = Square(1.0, 2.0, 0.5);
    const CReadingRecord reading = Reading(ch1.data(), 8.0, ch2.data(), 2.0);
    CMeasureSheet sheet;
    sheet.Measure(reading, {}, true);
    sheet.Measure(reading, {}, true);
    sheet.Measure(reading, {}, false); // the same reading again: a gate moved
    const CTextGrid stats = sheet.Statistics();
    EXPECT_EQ(stats.headers, (std::vector<std::string>{"Measurement", "Channel", "Current", "Min",
                                                       "Max", "Mean", "\xCF\x83", "n"}));
    const std::vector<std::string>& vmax2 = Row(stats, "vmax", "2");
    EXPECT_NEAR(Number(vmax2[2], UNIT_VOLTAGE), 1.0, 0.001) << vmax2[2];
    EXPECT_EQ(vmax2[3], vmax2[2]);
    EXPECT_EQ(vmax2[7], "2");
    EXPECT_EQ(Row(stats, "phase", "1-2")[7], "2");
    EXPECT_NE(sheet.Csv().find("\n2,vmax,1.0"), std::string::npos) << sheet.Csv();

    sheet.ResetStatistics();
    EXPECT_EQ(Row(sheet.Statistics(), "vmax", "2")[7], "0");
    EXPECT_EQ(Row(sheet.Statistics(), "vmax", "2")[3], "");
}

TEST(MeasureSheetTest, TheClipboardsColumnsHoldWhateverACellSays)
{
    const CTextGrid grid{{"a", "b"}, {{"1\t2", "x\ny"}, {"", "z"}}};
    EXPECT_EQ(GridAsTabText(grid), "a\tb\n1 2\tx y\n\tz\n");
}

// The levels on the display's common scale (32767 = the larger range) and the crossings at
// their sample index; drawn across the plot and marked on the 50 % line.
TEST(MeasureSheetTest, LevelsLieWhereTheDisplayDrawsTheTrace)
{
    const std::vector<std::int16_t> ch1 = Square(2.0, 8.0, 0.25);
    const std::vector<std::int16_t> ch2 = Square(1.0, 2.0, 0.5);
    const CReadingRecord reading = Reading(ch1.data(), 8.0, ch2.data(), 2.0);
    CMeasureSheet sheet;
    sheet.Measure(reading, {}, true);
    const CLevelsOverlay overlay = sheet.LevelsOverlay();
    ASSERT_EQ(overlay.traces.size(), 2u);
    const CLevelsOverlayTrace& t2 = overlay.traces[1];
    EXPECT_EQ(t2.nSlot, 2);
    EXPECT_NEAR(t2.dHigh, 1.0 * 32767 / 8, 2);
    EXPECT_NEAR(t2.dLow, -1.0 * 32767 / 8, 2);
    EXPECT_NEAR(t2.dMid, 0.0, 2);
    ASSERT_FALSE(t2.crossings.empty());
    EXPECT_NEAR(t2.crossings[0], 49.5, 0.6) << "the first falling edge, between samples 49 and 50";

    CXYDisplayModel model;
    model.SetAxisRange(0.0, kCount, -32768.0, 65536.0);
    const CXYScaling scaling(model, 6, 6, 293, 221);
    CRecordingCanvas canvas;
    DrawLevelsOverlay(canvas, scaling, CLevelsOverlay{{t2}});
    const int high = scaling.MapY(t2.dHigh);
    const int mid = scaling.MapY(t2.dMid);
    const int mark = scaling.MapX(t2.crossings[0]);
    bool highLine = false;
    bool firstMark = false;
    for (const CSegment& s : canvas.Segments()) {
        EXPECT_EQ(s.pen.crColor, LevelsColour(2));
        EXPECT_TRUE(s.to.x >= 6 && s.to.x <= 294 && s.to.y >= 6 && s.to.y <= 222) << "in the plot";
        highLine |=
            s.from == CPoint{6, high} && s.to == CPoint{294, high} && s.pen.style == PenStyle::Dash;
        firstMark |= s.from == CPoint{mark, mid - 4} && s.to == CPoint{mark, mid + 5};
    }
    EXPECT_TRUE(highLine);
    EXPECT_TRUE(firstMark);
}

} // namespace

#include "display/xy_display_model.h"

#include "support/panel_plot.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Counts allocations and can make them fail, as a machine out of memory would.
struct CAllocationLog {
    int nAllocations = 0;
    bool bFail = false;
    std::vector<std::size_t> sizes;

    CXYDisplayModel::AllocationGate Gate()
    {
        return [this](std::size_t bytes) {
            sizes.push_back(bytes);
            ++nAllocations;
            return !bFail;
        };
    }
};

std::vector<std::int16_t> Ramp(int n)
{
    std::vector<std::int16_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<std::int16_t>(i * 3 - 100);
    return v;
}

TEST(XYDisplayModel, NewSlotsAreHiddenUntilShownAndKeepACopy)
{
    CXYDisplayModel m;
    std::vector<std::int16_t> data = Ramp(500);
    EXPECT_TRUE(m.SetTraceInt16(1, 500, data.data()));
    EXPECT_EQ(m.Slot(0).nTraceState, -1);
    EXPECT_EQ(m.Slot(0).nTraceCount, 500);
    data[7] = 12345; // the display holds its own copy
    EXPECT_EQ(m.Slot(0).pTraceInt16[7], 7 * 3 - 100);
    EXPECT_TRUE(m.ShowTrace(1, true));
    EXPECT_EQ(m.Slot(0).nTraceState, 1);

    // The panel's order: ShowTrace first turns 0 into 1, and the data keeps it at 1.
    EXPECT_TRUE(m.ShowTrace(2, true));
    EXPECT_TRUE(m.SetTraceInt16(2, 500, data.data()));
    EXPECT_EQ(m.Slot(1).nTraceState, 1);
}

TEST(XYDisplayModel, ShowTraceOnAnEmptySlotGivesAStateWithoutData)
{
    CXYDisplayModel m;
    m.ShowTrace(3, false);
    EXPECT_EQ(m.Slot(2).nTraceState, -1);
    m.ShowTrace(3, true);
    EXPECT_EQ(m.Slot(2).nTraceState, 1);
    EXPECT_EQ(m.Slot(2).nTraceCount, 0);
    EXPECT_FALSE(m.Slot(2).pTraceInt16);
    m.ShowTrace(3, true); // showing a shown slot keeps it shown
    EXPECT_EQ(m.Slot(2).nTraceState, 1);

    std::vector<double> d(4, 1.0);
    m.SetTraceDouble(4, 4, d.data());
    m.ShowTrace(4, true);
    EXPECT_EQ(m.Slot(3).nTraceState, 4);
    m.ShowTrace(4, false);
    EXPECT_EQ(m.Slot(3).nTraceState, -4);
}

TEST(XYDisplayModel, SlotNumbersOutsideOneToTenAreRefusedByEveryOperation)
{
    CRecordingUi ui;
    CXYDisplayModel m;
    const std::int16_t s16[2] = {1, 2};
    const double sd[2] = {1.0, 2.0};
    for (int slot : {0, 11, -1, std::numeric_limits<std::int32_t>::min()}) {
        EXPECT_FALSE(m.ShowTrace(slot, true)) << slot;
        EXPECT_FALSE(m.SetTraceInt16(slot, 2, s16)) << slot;
        EXPECT_FALSE(m.SetTraceDouble(slot, 2, sd)) << slot;
        EXPECT_FALSE(m.SetXInt16(slot, 2, s16)) << slot;
        EXPECT_FALSE(m.SetXDouble(slot, 2, sd)) << slot;
        EXPECT_FALSE(m.SetXOffset(slot, 1.0)) << slot;
        EXPECT_FALSE(m.SetTraceColour(slot, 0x123456)) << slot;
    }
    // Slot 1's x data is the shared axis: no offset for it.
    EXPECT_FALSE(m.SetXOffset(1, 10.0));
    for (int i = 0; i < XY_SLOT_COUNT; ++i) {
        EXPECT_EQ(m.Slot(i).nTraceState, 0);
        EXPECT_EQ(m.Slot(i).nXState, 0);
        EXPECT_EQ(m.Slot(i).nXCount, 0);
    }
    EXPECT_EQ(m.Slot(0).crTrace, 0x0200FFFFu);
    EXPECT_EQ(m.Slot(9).crTrace, 0x00FFFFFFu);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST(XYDisplayModel, SameCountReusesTheArrayAndAnotherCountReplacesIt)
{
    CAllocationLog log;
    CXYDisplayModel m;
    m.SetAllocationGate(log.Gate());
    const std::vector<std::int16_t> a = Ramp(100), b = Ramp(60);
    m.SetTraceInt16(1, 100, a.data());
    EXPECT_EQ(log.nAllocations, 1);
    EXPECT_EQ(log.sizes.back(), 200u);
    m.SetTraceInt16(1, 100, a.data());
    EXPECT_EQ(log.nAllocations, 1); // reused
    m.SetTraceInt16(1, 60, b.data());
    EXPECT_EQ(log.nAllocations, 2);
    EXPECT_EQ(m.Slot(0).nTraceCount, 60);
    EXPECT_EQ(m.Slot(0).pTraceInt16[59], b[59]);

    // The same rule for x values.
    m.SetXDouble(2, 3, std::vector<double>{1, 2, 3}.data());
    m.SetXDouble(2, 3, std::vector<double>{4, 5, 6}.data());
    EXPECT_EQ(log.nAllocations, 3);
    EXPECT_EQ(m.Slot(1).pXDouble[2], 6.0);
}

TEST(XYDisplayModel, CountZeroOrNegativeLeavesTheSlotWithoutAnArray)
{
    CXYDisplayModel m;
    const std::vector<std::int16_t> a = Ramp(10);
    m.ShowTrace(5, true);
    m.SetTraceInt16(5, 10, a.data());
    EXPECT_TRUE(m.SetTraceInt16(5, 0, nullptr));
    EXPECT_EQ(m.Slot(4).nTraceState, 1);
    EXPECT_EQ(m.Slot(4).nTraceCount, 0);
    EXPECT_FALSE(m.Slot(4).pTraceInt16);
    m.SetTraceInt16(5, 10, a.data());
    EXPECT_TRUE(m.SetTraceInt16(5, -7, a.data())); // a negative count is taken as 0
    EXPECT_EQ(m.Slot(4).nTraceCount, 0);
    EXPECT_FALSE(m.Slot(4).pTraceInt16);

    m.SetXInt16(5, 10, a.data());
    EXPECT_EQ(m.Slot(4).nXState, 1);
    m.SetXInt16(5, 0, nullptr);
    EXPECT_EQ(m.Slot(4).nXState, 0);
    EXPECT_FALSE(m.Slot(4).pXInt16);
}

TEST(XYDisplayModel, MissingDataForAPositiveCountIsRefused)
{
    CXYDisplayModel m;
    const std::vector<std::int16_t> a = Ramp(10);
    m.SetTraceInt16(1, 10, a.data());
    EXPECT_FALSE(m.SetTraceInt16(1, 10, nullptr));
    EXPECT_FALSE(m.SetTraceDouble(1, 3, nullptr));
    EXPECT_FALSE(m.SetXInt16(1, 3, nullptr));
    EXPECT_FALSE(m.SetXDouble(1, 3, nullptr));
    EXPECT_EQ(m.Slot(0).nTraceCount, 10);
    EXPECT_EQ(m.Slot(0).pTraceInt16[9], a[9]);
}

TEST(XYDisplayModel, ChangingTheSampleTypeReleasesTheOtherArrayAndKeepsTheSign)
{
    CXYDisplayModel m;
    const std::vector<std::int16_t> a = Ramp(10);
    const std::vector<double> d{0.5, 1.5, 2.5};
    m.SetTraceInt16(1, 10, a.data()); // hidden: -1
    m.SetTraceDouble(1, 3, d.data());
    EXPECT_EQ(m.Slot(0).nTraceState, -4);
    EXPECT_FALSE(m.Slot(0).pTraceInt16);
    EXPECT_EQ(m.Slot(0).nTraceCount, 3);
    m.ShowTrace(1, true);
    m.SetTraceInt16(1, 3, a.data()); // same count, but the double array still goes
    EXPECT_EQ(m.Slot(0).nTraceState, 1);
    EXPECT_FALSE(m.Slot(0).pTraceDouble);
    ASSERT_TRUE(m.Slot(0).pTraceInt16);
    EXPECT_EQ(m.Slot(0).pTraceInt16[2], a[2]);
}

TEST(XYDisplayModel, XDataOperationsHoldOneArrayOfTheNamedKind)
{
    CXYDisplayModel m;
    const std::vector<std::int16_t> xi = Ramp(4);
    const std::vector<double> xd{1, 2, 3, 4, 5};

    EXPECT_TRUE(m.SetXOffset(2, 10.0));
    EXPECT_EQ(m.Slot(1).nXState, 8);
    EXPECT_EQ(m.Slot(1).nXCount, 1);
    EXPECT_EQ(m.Slot(1).pXDouble[0], 10.0);

    m.SetXInt16(2, 4, xi.data()); // the offset goes
    EXPECT_EQ(m.Slot(1).nXState, 1);
    EXPECT_EQ(m.Slot(1).nXCount, 4);
    EXPECT_FALSE(m.Slot(1).pXDouble);

    m.SetXDouble(2, 5, xd.data()); // the int16 values go
    EXPECT_EQ(m.Slot(1).nXState, 4);
    EXPECT_FALSE(m.Slot(1).pXInt16);
    EXPECT_EQ(m.Slot(1).pXDouble[4], 5.0);

    m.SetXOffset(2, -3.0); // whatever it held goes
    EXPECT_EQ(m.Slot(1).nXState, 8);
    EXPECT_EQ(m.Slot(1).nXCount, 1);
    EXPECT_EQ(m.Slot(1).pXDouble[0], -3.0);

    // An offset is no array of x values: SetXDouble of one value must not reuse it.
    CAllocationLog log;
    m.SetAllocationGate(log.Gate());
    m.SetXDouble(2, 1, xd.data());
    EXPECT_EQ(log.nAllocations, 1);
    EXPECT_EQ(m.Slot(1).nXState, 4);
    EXPECT_EQ(m.Slot(1).pXDouble[0], 1.0);
}

TEST(XYDisplayModel, OutOfMemoryTellsTheOperatorAndLeavesTheSlotEmpty)
{
    CRecordingUi ui;
    CAllocationLog log;
    CXYDisplayModel m;
    m.SetAllocationGate(log.Gate());
    const std::vector<double> d{1, 2, 3};
    const std::vector<std::int16_t> a = Ramp(8);
    m.ShowTrace(1, true);
    m.SetTraceDouble(1, 3, d.data());
    ASSERT_EQ(m.Slot(0).nTraceState, 4);

    log.bFail = true;
    EXPECT_FALSE(m.SetTraceInt16(1, 8, a.data()));
    EXPECT_EQ(ui.Boxes(), std::vector<std::string>{"Out of Memory"});
    EXPECT_EQ(m.Slot(0).nTraceState, 4); // state as it was
    EXPECT_EQ(m.Slot(0).nTraceCount, 0);
    EXPECT_FALSE(m.Slot(0).pTraceInt16);
    EXPECT_FALSE(m.Slot(0).pTraceDouble); // released before the allocation: stays released

    m.SetXInt16(3, 8, a.data());
    EXPECT_EQ(m.Slot(2).nXState, 0);
    EXPECT_EQ(m.Slot(2).nXCount, 0);
    m.SetXDouble(3, 3, d.data());
    m.SetXOffset(3, 1.0);
    EXPECT_EQ(ui.Boxes().size(), 4u);
    EXPECT_FALSE(m.Slot(2).pXDouble);

    // Memory back: the same calls succeed, no further message.
    log.bFail = false;
    EXPECT_TRUE(m.SetTraceInt16(1, 8, a.data()));
    EXPECT_EQ(m.Slot(0).nTraceState, 1);
    EXPECT_EQ(ui.Boxes().size(), 4u);
}

TEST(XYDisplayModel, SetGridStoresNegativeTickCountsAsZero)
{
    CXYDisplayModel m;
    EXPECT_TRUE(m.SetGrid(0x808080, 200.0, -3, 1.0, 16384.0, 1, -32768.0));
    EXPECT_EQ(m.GetXMinorTicks(), 0);
    EXPECT_EQ(m.GetYMinorTicks(), 1);
    EXPECT_EQ(m.GetGridColour(), 0x808080u);
    EXPECT_EQ(m.GetYGridOrigin(), -32768.0);
    EXPECT_TRUE(m.SetAxisRange(10.0, 990.0, -32768.0, 65536.0));
    EXPECT_EQ(m.GetXMax(), 1000.0);
    EXPECT_EQ(m.GetYMax(), 32768.0);
}

// ----- mapping -----------------------------------------------------------------------

TEST(XYScaling, ThePanelsWindowPutsTheCodeRangeOnThePlot)
{
    CXYDisplayModel m;
    m.SetAxisRange(0.0, 1000.0, -32768.0, 65536.0);
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
    EXPECT_EQ(sc.MapY(-32768), BOTTOM);
    EXPECT_EQ(sc.MapY(32767), TOP + 1);
    EXPECT_EQ(sc.MapY(32768), TOP + 1);
    EXPECT_EQ(sc.MapX(0), LEFT);
    EXPECT_EQ(sc.MapX(1000), RIGHT - 1);
    EXPECT_EQ(sc.MapX(500), LEFT + 143);
}

TEST(XYScaling, AHalfGoesDownAndClampingMarksOutsideVertices)
{
    CXYDisplayModel m;
    // One x unit per pixel: x = 2.5 lies exactly half-way between two columns.
    m.SetAxisRange(0.0, RIGHT - LEFT - 1, 0.0, BOTTOM - TOP - 1);
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
    EXPECT_EQ(sc.MapX(2.5), LEFT + 2);
    EXPECT_EQ(sc.MapX(2.51), LEFT + 3);
    EXPECT_EQ(sc.MapY(2.0), BOTTOM - 2);
    EXPECT_EQ(sc.MapY(2.5), BOTTOM - 3); // rows grow downwards: half a row up goes up
    EXPECT_EQ(sc.MapX(-0.6), LEFT - 1);

    int px = LEFT - 1, py = TOP - 5;
    EXPECT_TRUE(sc.Clamp(px, py));
    EXPECT_EQ(px, LEFT);
    EXPECT_EQ(py, TOP);
    px = RIGHT + 9;
    py = BOTTOM + 1;
    EXPECT_TRUE(sc.Clamp(px, py));
    EXPECT_EQ(px, RIGHT);
    EXPECT_EQ(py, BOTTOM);
    px = RIGHT;
    py = TOP;
    EXPECT_FALSE(sc.Clamp(px, py));
}

TEST(XYScaling, EmptyOrNonFiniteWindowsGiveNoScaleAndValuesStayInRange)
{
    CXYDisplayModel m;
    for (const auto& [x0, xs] :
         std::vector<std::pair<double, double>>{{5.0, 0.0}, {NAN, 1.0}, {0.0, INFINITY}}) {
        m.SetAxisRange(x0, xs, 0.0, 1.0);
        const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
        EXPECT_FALSE(sc.XRangeValid()) << x0 << " + " << xs;
        EXPECT_FALSE(sc.XHasScale()) << x0 << " + " << xs;
        EXPECT_TRUE(sc.YRangeValid());
        EXPECT_EQ(sc.XScale(), 0.0);
    }
    // A reversed window has a scale (negative in x, positive in y) but no valid range for
    // the grid: the mapping mirrors, and xMin still lands on the left column.
    m.SetAxisRange(5.0, -1.0, 1.0, -1.0);
    const CXYScaling reversed(m, LEFT, TOP, RIGHT, BOTTOM);
    EXPECT_TRUE(reversed.XHasScale());
    EXPECT_TRUE(reversed.YHasScale());
    EXPECT_FALSE(reversed.XRangeValid());
    EXPECT_FALSE(reversed.YRangeValid());
    EXPECT_LT(reversed.XScale(), 0.0);
    EXPECT_GT(reversed.YScale(), 0.0);
    EXPECT_EQ(reversed.MapX(5.0), LEFT);
    EXPECT_EQ(reversed.MapX(4.0), RIGHT - 1);
    EXPECT_EQ(reversed.MapY(1.0), BOTTOM);
    EXPECT_EQ(reversed.MapY(0.0), TOP + 1);
    m.SetAxisRange(0.0, 1e-300, 0.0, 1.0); // a valid but tiny window: huge pixel values
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
    EXPECT_EQ(sc.MapX(1.0), CXYScaling::PIXEL_LIMIT);
    EXPECT_EQ(sc.MapX(-1.0), -CXYScaling::PIXEL_LIMIT);
    EXPECT_EQ(sc.MapX(NAN), -CXYScaling::PIXEL_LIMIT);
    EXPECT_EQ(CXYScaling::Pix(INFINITY), CXYScaling::PIXEL_LIMIT);
    EXPECT_EQ(CXYScaling::Pix(-2.6), -2);
}

} // namespace

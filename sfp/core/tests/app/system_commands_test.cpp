// System > Reset and System > Self Test, as the main frame runs them, and the one
// "instrument operation with its report" every caller uses.
#include "app/app_state.h"
#include "app/system_commands.h"
#include "instrument/non_live_instrument.h"
#include "instrument/report_error.h"
#include "panel/panel_list.h"
#include "support/recording_instrument.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A panel that notes its refreshes in the UI's event list, so that their order against
// message boxes and cursor changes shows.
class CNotingPanel : public CPanel {
public:
    CNotingPanel(const char* name, CRecordingUi& ui) : CPanel(name), m_ui(ui) {}
    void RefreshSettings() override { m_ui.events.push_back(std::string("refresh:") + GetName()); }

private:
    CRecordingUi& m_ui;
};

class SystemCommandsTest : public ::testing::Test {
protected:
    SystemCommandsTest()
    {
        auto instrument = std::make_unique<CRecordingInstrument>();
        m_pInstrument = instrument.get();
        m_app.AdoptInstrument(std::move(instrument));
        m_app.GetPanelList().AddTail(std::make_unique<CNotingPanel>("Other Panel", m_ui));
        m_app.GetPanelList().AddTail(std::make_unique<CNotingPanel>("Main Panel", m_ui));
    }
    ~SystemCommandsTest() override { m_app.ReleaseAll(); }

    CRecordingUi m_ui;
    CSfpAppState m_app;
    CRecordingInstrument* m_pInstrument = nullptr;
};

TEST_F(SystemCommandsTest, ResetStopsAutoUpdateFirstThenResetsAndRefreshesTheMainPanel)
{
    m_app.ToggleAutoUpdate();
    std::vector<std::string> order;
    ResetCommand(m_app, [&] {
        order.push_back("auto update command, instrument calls so far: " +
                        std::to_string(m_pInstrument->calls.size()));
        m_app.ToggleAutoUpdate();
    });
    EXPECT_EQ(order, std::vector<std::string>{"auto update command, instrument calls so far: 0"});
    EXPECT_FALSE(m_app.IsAutoUpdate());
    EXPECT_EQ(m_pInstrument->calls, std::vector<std::string>{"Reset()"});
    EXPECT_EQ(m_ui.events, std::vector<std::string>{"refresh:Main Panel"});

    // With Auto Update off the command is not run (it would switch it on).
    ResetCommand(m_app, [&] { order.push_back("toggled"); });
    EXPECT_EQ(order.size(), 1u);
}

TEST_F(SystemCommandsTest, AFailedResetIsReportedAndThePanelStillRefreshed)
{
    m_pInstrument->failAt = "Reset";
    m_pInstrument->failStatus = VI_ERROR_TMO;
    ResetCommand(m_app, {});
    EXPECT_EQ(m_ui.events, (std::vector<std::string>{"timer:stop", "box:Time Out !", "timer:300",
                                                     "refresh:Main Panel"}));
}

TEST_F(SystemCommandsTest, SelfTestShowsTheInstrumentsTextOnceTheCursorIsBack)
{
    m_app.ToggleAutoUpdate();
    SelfTestCommand(m_app);
    EXPECT_EQ(m_ui.events,
              (std::vector<std::string>{"wait:begin", "wait:end", "box:Self Test Passed",
                                        "refresh:Main Panel"}));
    EXPECT_TRUE(m_app.IsAutoUpdate()); // Self Test leaves Auto Update as it is
}

TEST_F(SystemCommandsTest, AFailedSelfTestRestoresTheCursorBeforeTheReport)
{
    m_pInstrument->failAt = "SelfTest";
    m_pInstrument->failStatus = SFP_INSTR_ERROR;
    m_pInstrument->queue = {"-330,\"Self-test failed\""};
    SelfTestCommand(m_app);
    ASSERT_GE(m_ui.events.size(), 4u);
    EXPECT_EQ(m_ui.events[0], "wait:begin");
    EXPECT_EQ(m_ui.events[1], "wait:end");
    EXPECT_EQ(m_ui.events[2], "timer:stop");
    EXPECT_EQ(m_ui.events.back(), "refresh:Main Panel");
    EXPECT_EQ(std::count(m_ui.events.begin(), m_ui.events.end(), "wait:end"), 1);
}

TEST(SystemCommands, TheEmulatedInstrumentAnswersResetAndSelfTestWithItsOwnBoxes)
{
    CRecordingUi ui;
    CSfpAppState app;
    app.AdoptInstrument(std::make_unique<CNonLiveInstrument>());
    ResetCommand(app, {});
    SelfTestCommand(app);
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"This is my NON LIVE RESET", "Self Test Passed"}));
    app.ReleaseAll();
}

TEST(RunInstrumentOperation, SkipsTheRestOfTheGroupAndReportsOnce)
{
    CRecordingUi ui;
    CSfpAppState app;
    EXPECT_FALSE(RunInstrumentOperation(app.GetInstrument(),
                                        [](CInstrument&) { FAIL() << "no instrument"; }));

    auto owned = std::make_unique<CRecordingInstrument>();
    CRecordingInstrument& instrument = *owned;
    app.AdoptInstrument(std::move(owned));
    instrument.failAt = "SetSampleCount";
    int failures = 0;
    const bool ran = RunInstrumentOperation(
        app.GetInstrument(),
        [](CInstrument& i) {
            i.SetSamplePeriod(1e-6);
            i.SetSampleCount(10);
            i.Initiate();
        },
        [&] { ++failures; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(instrument.calls,
              (std::vector<std::string>{"SetSamplePeriod(1e-06)", "SetSampleCount(10)"}));
    EXPECT_EQ(ui.events, (std::vector<std::string>{"timer:stop", "box:Time Out !", "timer:300"}));

    instrument.failAt.clear();
    EXPECT_TRUE(RunInstrumentOperation(app.GetInstrument(), [](CInstrument& i) { i.Initiate(); }));
    app.ReleaseAll();
}

} // namespace

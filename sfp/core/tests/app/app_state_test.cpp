#include "app/app_state.h"
#include "base/string_table.h"
#include "instrument/non_live_instrument.h"
#include "support/fake_libraries.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AppState, StartsWithNothing)
{
    CSfpAppState app;
    EXPECT_EQ(app.GetInstrument(), nullptr);
    EXPECT_EQ(app.GetCurrentPanel(), nullptr);
    EXPECT_FALSE(app.IsAutoUpdate());
    EXPECT_EQ(app.GetResourceName(), "");
    EXPECT_TRUE(app.GetPanelList().IsEmpty());
    EXPECT_EQ(app.GetSlot(), -1);
}

TEST(AppState, WithNoInstrumentReachableTheEmulatedOneIsChosen)
{
    CRecordingUi ui;
    CSfpAppState app;
    std::vector<std::string> log;
    app.SetLibraryLoader(std::make_unique<CFakeLoader>(log, false, false));
    EXPECT_EQ(app.ConnectInstrument(), 1);
    ASSERT_NE(app.GetInstrument(), nullptr);
    EXPECT_NE(dynamic_cast<CNonLiveInstrument*>(app.GetInstrument()), nullptr);
    EXPECT_EQ(app.GetResourceName(), "Emulated");
    EXPECT_EQ(app.GetSlot(), -1);
    EXPECT_EQ(app.GetStatusColor(), MakeRgb(64, 64, 64));
    EXPECT_EQ(ui.events, (std::vector<std::string>{
                             "wait:begin", "box:Could not find VISA.DLL.  Creating non live panel.",
                             "wait:end"}));

    CInstrument* first = app.GetInstrument();
    EXPECT_EQ(app.ConnectInstrument(), 0) << "the choice holds for the whole run";
    EXPECT_EQ(app.GetInstrument(), first);
}

TEST(AppState, SlotOfALiveInstrument)
{
    class CLiveApp : public CSfpAppState {
    public:
        CLiveApp()
        {
            class CLive : public CInstrument {
            public:
                CLive() { AttachSession(ViSession{5}); }
            };
            m_pInstrument = std::make_unique<CLive>();
            m_nSlot = 3;
            m_crStatus = kLiveStatusColor;
        }
    } app;
    EXPECT_EQ(app.GetSlot(), 3);
    EXPECT_EQ(app.GetStatusColor(), 0x0000FF00u);
}

TEST(AppState, AutoUpdateTogglesAndTwiceLeavesItOff)
{
    CSfpAppState app;
    app.ToggleAutoUpdate();
    EXPECT_TRUE(app.IsAutoUpdate());
    app.ToggleAutoUpdate();
    EXPECT_FALSE(app.IsAutoUpdate());
}

TEST(AppState, TimerOneRunsAtThreeHundredMilliseconds)
{
    CRecordingUi ui;
    CSfpAppState app;
    app.StopTimer();
    app.StartTimer();
    EXPECT_EQ(ui.events, (std::vector<std::string>{"timer:stop", "timer:300"}));
}

// Records the order of destruction across panels and the instrument.
std::vector<std::string> g_deleted;

class CTracedPanel : public CPanel {
public:
    explicit CTracedPanel(const char* name) : CPanel(name) {}
    ~CTracedPanel() override { g_deleted.push_back(GetName()); }
};
class CTracedInstrument : public CInstrument {
public:
    ~CTracedInstrument() override { g_deleted.push_back("instrument"); }
};

TEST(AppState, ReleaseAllDeletesPanelsHeadToTailThenTheInstrumentOnce)
{
    g_deleted.clear();
    {
        class CApp : public CSfpAppState {
        public:
            CApp() { m_pInstrument = std::make_unique<CTracedInstrument>(); }
        } app;
        app.GetPanelList().AddTail(std::make_unique<CTracedPanel>("one"));
        app.GetPanelList().AddTail(nullptr);
        app.GetPanelList().AddTail(std::make_unique<CTracedPanel>("two"));
        app.ReleaseAll();
        EXPECT_EQ(g_deleted, (std::vector<std::string>{"one", "two", "instrument"}));
        EXPECT_TRUE(app.GetPanelList().IsEmpty());
        EXPECT_EQ(app.GetInstrument(), nullptr);
        app.ReleaseAll();
    }
    EXPECT_EQ(g_deleted.size(), 3u) << "nothing is deleted twice";
}

TEST(StringTable, TitlesAndMessagesKeepTheirExactTexts)
{
    EXPECT_STREQ(LoadSfpString(IDS_APP_TITLE), "MT Q2718 Soft Front Panel");
    EXPECT_STREQ(LoadSfpString(IDS_MAIN_TITLE), "MT Q2718 2 Channel Digitizer");
    EXPECT_STREQ(LoadSfpString(IDS_MAIN_PANEL), "Main Panel");
    EXPECT_STREQ(LoadSfpString(IDS_INIT_FAILED),
                 "Instrument  _init failed!  Creating non live panel.");
    EXPECT_STREQ(LoadSfpString(IDS_NO_VISA_DLL),
                 "Could not find VISA.DLL.  Creating non live panel.");
    EXPECT_EQ(std::string(LoadSfpString(IDS_IDN_PREFIX)).size(), 21u);
    EXPECT_STREQ(LoadSfpString(4242), "");
}

TEST(StdColor, StockAndSystemColours)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(1, 2, 3);
    ui.highlight = MakeRgb(4, 5, 6);
    ui.face = MakeRgb(7, 8, 9);
    EXPECT_EQ(GetStdColor(0), 0x00FFFFFFu);
    EXPECT_EQ(GetStdColor(1), 0x00000000u);
    EXPECT_EQ(GetStdColor(2), MakeRgb(1, 2, 3));
    EXPECT_EQ(GetStdColor(3), MakeRgb(4, 5, 6));
    EXPECT_EQ(GetStdColor(4), 0x00404040u);
    EXPECT_EQ(GetStdColor(5), 0x00808080u);
    EXPECT_EQ(GetStdColor(6), 0x00C0C0C0u);
    EXPECT_EQ(GetStdColor(7), MakeRgb(7, 8, 9));
    EXPECT_EQ(GetStdColor(8), 0x02808000u);
    EXPECT_EQ(GetStdColor(9), 0x00FFFFFFu);
    EXPECT_EQ(GetStdColor(-1), 0x00FFFFFFu);
    // The operator changes the scheme: the next call follows it.
    ui.shadow = MakeRgb(10, 20, 30);
    EXPECT_EQ(GetStdColor(2), MakeRgb(10, 20, 30));
}

} // namespace

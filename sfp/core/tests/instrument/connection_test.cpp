#include "app/app_state.h"
#include "instrument/connection.h"
#include "support/fake_libraries.h"
#include "instrument/live_instrument.h"
#include "instrument/non_live_instrument.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kIdn = "MARVOLD-TESSIAN,Q2718,SN0042,A.01.00\n";

FakeResource Vxi(const std::string& name)
{
    FakeResource r;
    r.name = name;
    return r;
}

FakeResource Gpib(const std::string& name, const std::string& reply)
{
    FakeResource r = Vxi(name);
    r.interfaceType = VI_INTF_GPIB;
    r.reply = reply;
    return r;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeVisa::current = &visa;
        FakeDriver::current = &driver;
    }
    void TearDown() override
    {
        app.ReleaseAll();
        FakeVisa::current = nullptr;
        FakeDriver::current = nullptr;
    }
    void Connect(const std::string& commandLine = "", bool haveVisa = true, bool haveDriver = true)
    {
        app.SetCommandLine(commandLine);
        app.SetLibraryLoader(std::make_unique<CFakeLoader>(log, haveVisa, haveDriver));
        EXPECT_EQ(app.ConnectInstrument(), 1);
        ASSERT_NE(app.GetInstrument(), nullptr);
    }
    bool Live() const { return app.GetInstrument()->IsLive(); }
    int CallsOf(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(visa.calls.begin(), visa.calls.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    bool Has(const std::vector<std::string>& v, const std::string& s) const
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    void ExpectWaitCursorBalanced() const
    {
        int depth = 0;
        for (const std::string& e : ui.events) depth += e == "wait:begin" ? 1 : e == "wait:end" ? -1 : 0;
        EXPECT_EQ(depth, 0);
    }

    CRecordingUi ui;
    CSfpAppState app;
    FakeVisa visa;
    FakeDriver driver;
    std::vector<std::string> log;
};

// The failure table, row by row: message, then the libraries each row releases.

TEST_F(ConnectionTest, NoVisaLibraryMeansMessage1065AndTheDriverIsNotEvenLoaded)
{
    Connect("", false, true);
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Could not find VISA.DLL.  Creating non live panel."}));
    EXPECT_EQ(log, (std::vector<std::string>{"try visa"}));
    EXPECT_FALSE(Live());
    EXPECT_EQ(app.GetResourceName(), "Emulated");
    EXPECT_EQ(app.GetStatusColor(), MakeRgb(64, 64, 64));
    ExpectWaitCursorBalanced();
}

TEST_F(ConnectionTest, NoDriverLibraryMeansMessage1064AndVisaIsReleased)
{
    Connect("", true, false);
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Could not find the instrument driver dll.  Creating non live panel."}));
    EXPECT_EQ(log, (std::vector<std::string>{"try visa", "load visa", "try driver", "release visa"}));
    EXPECT_FALSE(Live());
}

TEST_F(ConnectionTest, AFailingResourceManagerMeansMessage1066AndBothAreReleased)
{
    visa.rmStatus = VI_ERROR_SYSTEM_ERROR;
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Open of default RM failed, creating non live panel."}));
    EXPECT_TRUE(Has(log, "release visa"));
    EXPECT_TRUE(Has(log, "release driver"));
    EXPECT_FALSE(Live());
}

TEST_F(ConnectionTest, AFailingSearchOrNoQualifyingResourceMeansMessage1067)
{
    visa.findStatus = VI_ERROR_RSRC_NFOUND;
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Did not find an MT Q2718 instrument.  Creating non live panel."}));
    EXPECT_EQ(visa.calls, (std::vector<std::string>{"viOpenDefaultRM", "viFindRsrc(?*INSTR)"}));
    EXPECT_TRUE(Has(log, "release visa"));
    EXPECT_TRUE(Has(log, "release driver"));
}

TEST_F(ConnectionTest, ResourcesThatDoNotIdentifyAreSkippedSilently)
{
    FakeResource wrongModel = Vxi("VXI0::5::INSTR");
    wrongModel.model = 690;
    FakeResource openWarning = Vxi("VXI0::6::INSTR");
    openWarning.openStatus = 0x3FFF007D;  // a warning: skipped all the same
    FakeResource noType = Vxi("VXI0::7::INSTR");
    noType.interfaceStatus = VI_ERROR_NSUP_ATTR;
    FakeResource modelWarning = Vxi("VXI0::8::INSTR");
    modelWarning.modelStatus = 0x3FFF0084;  // anything but VI_SUCCESS skips
    FakeResource serial = Vxi("ASRL1::INSTR");
    serial.interfaceType = VI_INTF_ASRL;
    FakeResource writeFails = Gpib("GPIB0::3::INSTR", kIdn);
    writeFails.writeStatus = VI_ERROR_IO;
    FakeResource readFails = Gpib("GPIB0::4::INSTR", kIdn);
    readFails.readStatus = VI_ERROR_TMO;
    visa.resources = {wrongModel, openWarning, noType, modelWarning, serial, writeFails, readFails,
                      Gpib("GPIB0::9::INSTR", "marvold-tessian,q2718,1,A.01.00\n"),
                      Gpib("GPIB0::10::INSTR", "MARVOLD-TESSIAN,Q271"),
                      Gpib("GPIB0::11::INSTR", "OTHERCO,DMM7,0,1.0\n")};
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Did not find an MT Q2718 instrument.  Creating non live panel."}));
    EXPECT_FALSE(Live());
    EXPECT_EQ(visa.openSessions, 0) << "every session opened during the search is closed again";
    EXPECT_EQ(app.GetResourceName(), "Emulated");
}

TEST_F(ConnectionTest, OneGpibInstrumentAnsweringItsIdentificationIsChosenWithoutADialog)
{
    visa.resources = {Gpib("GPIB0::9::INSTR", kIdn)};
    visa.resources[0].slotStatus = VI_ERROR_NSUP_ATTR;
    Connect();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ui.offeredNames.size(), 0u);
    EXPECT_TRUE(Live());
    EXPECT_EQ(visa.written, (std::vector<std::string>{"*IDN?"})) << "five characters, no terminator";
    EXPECT_TRUE(Has(visa.calls, "viRead(100)"));
    EXPECT_EQ(app.GetResourceName(), "GPIB0::9");
    EXPECT_EQ(app.GetSlot(), -1) << "a failed slot read";
    EXPECT_EQ(app.GetStatusColor(), 0x0000FF00u);
    EXPECT_EQ(driver.calls.at(0), "mtq2718_init(GPIB0::9::INSTR,0,0)");
    EXPECT_EQ(driver.calls.at(1), "mtq2718_timeOut(12000)");
    EXPECT_FALSE(Has(log, "release driver")) << "the live instrument holds the driver";
    EXPECT_TRUE(Has(log, "release visa"));
    ExpectWaitCursorBalanced();
}

TEST_F(ConnectionTest, TheVxiCandidateIsPreferredAndASecondOneAsksTheOperator)
{
    visa.resources = {Gpib("GPIB0::9::INSTR", kIdn), Vxi("VXI0::24::INSTR")};
    Connect();
    EXPECT_TRUE(ui.offeredNames.empty());
    EXPECT_EQ(app.GetResourceName(), "VXI0::24");
    EXPECT_EQ(app.GetSlot(), 3);
    app.ReleaseAll();

    CSfpAppState second;
    FakeVisa v2;
    v2.resources = {Vxi("GPIB-VXI0::24::INSTR"), Vxi("VXI0::24::INSTR")};
    v2.resources[0].interfaceType = VI_INTF_GPIB_VXI;
    FakeVisa::current = &v2;
    ui.choice = 1;
    second.SetLibraryLoader(std::make_unique<CFakeLoader>(log, true, true));
    second.ConnectInstrument();
    EXPECT_EQ(ui.offeredNames, (std::vector<std::string>{"GPIB-VXI0::24::INSTR", "VXI0::24::INSTR"}));
    EXPECT_EQ(second.GetResourceName(), "VXI0::24");
    EXPECT_TRUE(second.GetInstrument()->IsLive());
    second.ReleaseAll();
    FakeVisa::current = &visa;
}

TEST_F(ConnectionTest, CancelInTheDialogMeansMessage1068)
{
    visa.resources = {Vxi("GPIB-VXI0::24::INSTR"), Vxi("VXI0::24::INSTR")};
    ui.choice = -1;
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Cancel will create non live panel."}));
    EXPECT_FALSE(Live());
    EXPECT_EQ(app.GetResourceName(), "Emulated");
    EXPECT_TRUE(Has(log, "release driver"));
}

TEST_F(ConnectionTest, NoIdentificationOffersEveryResourceEvenASingleOne)
{
    visa.resources = {Gpib("GPIB0::1::INSTR", "nothing like it")};
    ui.choice = 0;
    Connect("-N");
    EXPECT_EQ(ui.offeredNames, (std::vector<std::string>{"GPIB0::1::INSTR"}));
    EXPECT_TRUE(visa.written.empty()) << "no identification query";
    EXPECT_EQ(CallsOf("manf"), 0);
    EXPECT_TRUE(Live());
}

TEST_F(ConnectionTest, TheDirectPathTakesTheNamedResourceWithoutASearch)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    Connect("/a vxi0::24::instr /r");
    EXPECT_EQ(CallsOf("viFindRsrc"), 0);
    EXPECT_EQ(driver.calls.at(0), "mtq2718_init(VXI0::24::INSTR,0,1)") << "upper case, reset asked for";
    EXPECT_EQ(app.GetResourceName(), "VXI0::24");
    EXPECT_EQ(app.GetSlot(), 3);
}

TEST_F(ConnectionTest, ATrailingSwitchPassesAnEmptyNameAndAFailedInitMeans1069)
{
    driver.initStatus = VI_ERROR_RSRC_NFOUND;
    Connect("/r -A");
    EXPECT_EQ(driver.calls.at(0), "mtq2718_init(,0,1)");
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Instrument  _init failed!  Creating non live panel."}));
    EXPECT_FALSE(Live());
    EXPECT_EQ(app.GetResourceName(), "") << "the chosen (empty) name stays after the failure";
    EXPECT_EQ(app.GetSlot(), -1);
    EXPECT_TRUE(Has(log, "release driver"));
    ExpectWaitCursorBalanced();
}

TEST_F(ConnectionTest, ADriverLackingAnEntryPointMeansMessage14)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    driver.missing = {"mtq2718_range"};
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Bad driver .dll file."}));
    EXPECT_FALSE(Live());
    EXPECT_EQ(app.GetStatusColor(), MakeRgb(64, 64, 64));
    EXPECT_EQ(app.GetResourceName(), "VXI0::24") << "a resource had been chosen";
    EXPECT_TRUE(Has(log, "release driver"));
}

TEST_F(ConnectionTest, SlotsAreTheLow16BitsOfTheAttribute)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    visa.resources[0].slotRaw = 0xFFFFFFFFu;  // the 16-bit value -1
    Connect();
    EXPECT_EQ(app.GetSlot(), 65535);
}

TEST_F(ConnectionTest, AVisaClaimingMoreMatchesThanItDeliversDoesNotHangTheSearch)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    visa.claimedCount = 4000000000u;
    visa.findNextStatus = VI_ERROR_RSRC_NFOUND;
    Connect();
    EXPECT_EQ(CallsOf("viFindNext"), 1);
    EXPECT_TRUE(Live());
}

TEST_F(ConnectionTest, AVisaWithoutTheStandardEntryPointsCountsAsNoVisa)
{
    visa.missing = {"viRead"};
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Could not find VISA.DLL.  Creating non live panel."}));
    EXPECT_TRUE(Has(log, "release visa"));
    EXPECT_TRUE(Has(log, "release driver"));
}

TEST(Connection, ResourceNamesForThePanelAndIdentification)
{
    EXPECT_EQ(PanelResourceName("VXI0::24::INSTR"), "VXI0::24");
    EXPECT_EQ(PanelResourceName("gpib0::9::instr"), "GPIB0::9");
    EXPECT_EQ(PanelResourceName("::INSTR"), "::INSTR") << "at position 0 it stays";
    EXPECT_EQ(PanelResourceName("TCPIP0::1.2.3.4::5025::SOCKET"), "TCPIP0::1.2.3.4::5025::SOCKET");
    EXPECT_EQ(PanelResourceName(std::string(100, 'A') + "::INSTR"), std::string(100, 'A') + "::INSTR");
    EXPECT_EQ(PanelResourceName(std::string(99, 'A') + "::INSTR"), std::string(99, 'A'));
    EXPECT_TRUE(IdentificationMatches("MARVOLD-TESSIAN,Q2718", 21));
    EXPECT_FALSE(IdentificationMatches("MARVOLD-TESSIAN,Q2718", 20)) << "only what was received counts";
    EXPECT_FALSE(IdentificationMatches("MARVOLD-TESSIAN,Q2719,x", 23));
}

TEST_F(ConnectionTest, SystemLoaderFindsNoLibrariesWhereThereAreNone)
{
    // With an explicit file that does not exist the search is not tried behind it.
    setenv(kVisaLibraryVariable, "/nonexistent/libvisa.so", 1);
    auto loader = MakeSystemLibraryLoader();
    EXPECT_EQ(loader->LoadVisa(), nullptr);
    unsetenv(kVisaLibraryVariable);
}

} // namespace

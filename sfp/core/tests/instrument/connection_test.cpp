/*
 * Checks how the application connects to a Q2718. The stages are: load VISA, load the driver, open
 * the default resource manager, search "?*INSTR", identify each candidate, choose one, initialise
 * the driver and read the slot. These run against FakeVisa and FakeDriver, which are reached
 * through their static current pointers, so the fixture installs them in SetUp and clears them
 * only after ReleaseAll. CFakeLoader writes each library it tries, loads and releases into log,
 * and the recording UI keeps the message boxes, wait-cursor events, offered names and a
 * transcript. For every failing stage the tests check its message, the libraries it releases, and
 * the fallback to a non-live panel named "Emulated".
 */
#include "app/app_state.h"
#include "instrument/connection.h"
#include "instrument/live_instrument.h"
#include "instrument/non_live_instrument.h"
#include "platform/child_process.h"
#include "support/fake_libraries.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The identification reply of a qualifying instrument, newline included; GPIB candidates are
// accepted or rejected by the reply their fake gives to "*IDN?".
const char* const kIdn = "MARVOLD-TESSIAN,Q2718,SN0042,A.01.00\n";

// A resource whose other fields keep FakeResource defaults; across these tests such a VXI resource
// qualifies, goes live, and reads slot 3.
FakeResource Vxi(const std::string& name)
{
    FakeResource r;
    r.name = name;
    return r;
}

// Only the interface type and the reply differ from Vxi, so whether the resource qualifies depends
// on the reply text alone.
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
        // The fakes must be installed before any connection is made, because the fake libraries
        // find them only through these static pointers.
        FakeVisa::current = &visa;
        FakeDriver::current = &driver;
    }
    void TearDown() override
    {
        // The instrument is released while the fakes are still installed, so the release calls
        // still reach a fake.
        app.ReleaseAll();
        FakeVisa::current = nullptr;
        FakeDriver::current = nullptr;
    }
    // ConnectInstrument returns 1 both for a live instrument and for the non-live fallback, so the
    // failure tests use this helper too.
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
        // rfind(prefix, 0) == 0 is a starts-with test: for example, "viFindNext" matches the
        // prefix "viFindNext" but "viFindRsrc(?*INSTR)" does not.
        return static_cast<int>(
            std::count_if(visa.calls.begin(), visa.calls.end(),
                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    bool Has(const std::vector<std::string>& v, const std::string& s) const
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    void ExpectWaitCursorBalanced() const
    {
        // Each "wait:begin" adds 1 and each "wait:end" subtracts 1, so begin, begin, end, end
        // gives 0; any path that leaves the wait cursor showing ends above 0.
        int depth = 0;
        for (const std::string& e : ui.events)
            depth += e == "wait:begin" ? 1 : e == "wait:end" ? -1 : 0;
        EXPECT_EQ(depth, 0);
    }

    CRecordingUi ui;
    CSfpAppState app;
    FakeVisa visa;
    FakeDriver driver;
    // Shared with every CFakeLoader the tests make, so it collects entries such as "try visa",
    // "load visa", "try driver" and "release visa" in call order.
    std::vector<std::string> log;
};

// The failure table, row by row: message, then the libraries each row releases.

TEST_F(ConnectionTest, NoVisaLibraryMeansMessage1065AndTheDriverIsNotEvenLoaded)
{
    // Only "try visa" is logged: without VISA the driver is never tried, and the status colour is
    // the non-live grey.
    Connect("", false, true);
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"Could not find VISA.DLL.  Creating non live panel."}));
    EXPECT_EQ(log, (std::vector<std::string>{"try visa"}));
    EXPECT_FALSE(Live());
    EXPECT_EQ(app.GetResourceName(), "Emulated");
    EXPECT_EQ(app.GetStatusColor(), MakeRgb(64, 64, 64));
    ExpectWaitCursorBalanced();
}

TEST_F(ConnectionTest, NoDriverLibraryMeansMessage1064AndVisaIsReleased)
{
    // VISA is loaded before the driver is tried, and it is released once the driver cannot be
    // found.
    Connect("", true, false);
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{
                  "Could not find the instrument driver dll.  Creating non live panel."}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"try visa", "load visa", "try driver", "release visa"}));
    EXPECT_FALSE(Live());
}

TEST_F(ConnectionTest, AFailingResourceManagerMeansMessage1066AndBothAreReleased)
{
    visa.rmStatus = VI_ERROR_SYSTEM_ERROR;
    Connect();
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"Open of default RM failed, creating non live panel."}));
    EXPECT_TRUE(Has(log, "release visa"));
    EXPECT_TRUE(Has(log, "release driver"));
    EXPECT_FALSE(Live());
}

TEST_F(ConnectionTest, AFailingSearchOrNoQualifyingResourceMeansMessage1067)
{
    visa.findStatus = VI_ERROR_RSRC_NFOUND;
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{
                              "Did not find an MT Q2718 instrument.  Creating non live panel."}));
    // Only these two calls are expected, so a failed search opens no candidate session.
    EXPECT_EQ(visa.calls, (std::vector<std::string>{"viOpenDefaultRM", "viFindRsrc(?*INSTR)"}));
    EXPECT_TRUE(Has(log, "release visa"));
    EXPECT_TRUE(Has(log, "release driver"));
}

TEST_F(ConnectionTest, ResourcesThatDoNotIdentifyAreSkippedSilently)
{
    // Each resource fails a different check: wrong model, a non-success open status, an
    // unsupported interface attribute, a non-success model status, a serial interface, a failed
    // write and a read timeout. The last three GPIB replies, in lower case, cut short and from
    // another maker, fail identification.
    FakeResource wrongModel = Vxi("VXI0::5::INSTR");
    wrongModel.model = 690;
    FakeResource openWarning = Vxi("VXI0::6::INSTR");
    openWarning.openStatus = 0x3FFF007D; // a warning: skipped all the same
    FakeResource noType = Vxi("VXI0::7::INSTR");
    noType.interfaceStatus = VI_ERROR_NSUP_ATTR;
    FakeResource modelWarning = Vxi("VXI0::8::INSTR");
    modelWarning.modelStatus = 0x3FFF0084; // anything but VI_SUCCESS skips
    FakeResource serial = Vxi("ASRL1::INSTR");
    serial.interfaceType = VI_INTF_ASRL;
    FakeResource writeFails = Gpib("GPIB0::3::INSTR", kIdn);
    writeFails.writeStatus = VI_ERROR_IO;
    FakeResource readFails = Gpib("GPIB0::4::INSTR", kIdn);
    readFails.readStatus = VI_ERROR_TMO;
    visa.resources = {wrongModel,
                      openWarning,
                      noType,
                      modelWarning,
                      serial,
                      writeFails,
                      readFails,
                      Gpib("GPIB0::9::INSTR", "marvold-tessian,q2718,1,A.01.00\n"),
                      Gpib("GPIB0::10::INSTR", "MARVOLD-TESSIAN,Q271"),
                      Gpib("GPIB0::11::INSTR", "OTHERCO,DMM7,0,1.0\n")};
    Connect();
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{
                              "Did not find an MT Q2718 instrument.  Creating non live panel."}));
    EXPECT_FALSE(Live());
    // Every candidate rejected at any check must have its session closed, so the count returns to
    // zero.
    EXPECT_EQ(visa.openSessions, 0) << "every session opened during the search is closed again";
    EXPECT_EQ(app.GetResourceName(), "Emulated");
}

TEST_F(ConnectionTest, OneGpibInstrumentAnsweringItsIdentificationIsChosenWithoutADialog)
{
    visa.resources = {Gpib("GPIB0::9::INSTR", kIdn)};
    // A failed slot read does not stop the connection; the slot just becomes -1.
    visa.resources[0].slotStatus = VI_ERROR_NSUP_ATTR;
    Connect();
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ui.offeredNames.size(), 0u);
    EXPECT_TRUE(Live());
    EXPECT_EQ(visa.written, (std::vector<std::string>{"*IDN?"}))
        << "five characters, no terminator";
    // The reply is read into a 100-byte request.
    EXPECT_TRUE(Has(visa.calls, "viRead(100)"));
    EXPECT_EQ(app.GetResourceName(), "GPIB0::9");
    EXPECT_EQ(app.GetSlot(), -1) << "a failed slot read";
    // The colour of a live connection; non-live panels get MakeRgb(64, 64, 64).
    EXPECT_EQ(app.GetStatusColor(), 0x0000FF00u);
    // The first argument is the resource name; the third is 0 here and 1 when /r is on the command
    // line.
    EXPECT_EQ(driver.calls.at(0), "mtq2718_init(GPIB0::9::INSTR,0,0)");
    EXPECT_EQ(driver.calls.at(1), "mtq2718_timeOut(12000)");
    // VISA is released after connecting, but the driver stays loaded for as long as the live
    // instrument uses it.
    EXPECT_FALSE(Has(log, "release driver")) << "the live instrument holds the driver";
    EXPECT_TRUE(Has(log, "release visa"));
    ExpectWaitCursorBalanced();
}

TEST_F(ConnectionTest, TheVxiCandidateIsPreferredAndASecondOneAsksTheOperator)
{
    // Both candidates qualify, and the only name that contains "VXI" is taken without a dialog.
    visa.resources = {Gpib("GPIB0::9::INSTR", kIdn), Vxi("VXI0::24::INSTR")};
    Connect();
    EXPECT_TRUE(ui.offeredNames.empty());
    EXPECT_EQ(app.GetResourceName(), "VXI0::24");
    EXPECT_EQ(app.GetSlot(), 3);
    app.ReleaseAll();

    // A separate state and VISA with two names containing "VXI", which forces the dialog; choice 1
    // picks the second name.
    CSfpAppState second;
    FakeVisa v2;
    v2.resources = {Vxi("GPIB-VXI0::24::INSTR"), Vxi("VXI0::24::INSTR")};
    v2.resources[0].interfaceType = VI_INTF_GPIB_VXI;
    FakeVisa::current = &v2;
    ui.choice = 1;
    second.SetLibraryLoader(std::make_unique<CFakeLoader>(log, true, true));
    second.ConnectInstrument();
    EXPECT_EQ(ui.offeredNames,
              (std::vector<std::string>{"GPIB-VXI0::24::INSTR", "VXI0::24::INSTR"}));
    EXPECT_EQ(second.GetResourceName(), "VXI0::24");
    EXPECT_TRUE(second.GetInstrument()->IsLive());
    second.ReleaseAll();
    // Points back at the fixture's fake, which TearDown's ReleaseAll and later cleanup expect.
    FakeVisa::current = &visa;
}

TEST_F(ConnectionTest, CancelInTheDialogMeansMessage1068)
{
    visa.resources = {Vxi("GPIB-VXI0::24::INSTR"), Vxi("VXI0::24::INSTR")};
    // A choice of -1 acts as Cancel in the dialog.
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
    // The -N switch turns identification off, so even one resource is offered in the dialog and no
    // "*IDN?" is written.
    Connect("-N");
    EXPECT_EQ(ui.offeredNames, (std::vector<std::string>{"GPIB0::1::INSTR"}));
    EXPECT_TRUE(visa.written.empty()) << "no identification query";
    EXPECT_EQ(CallsOf("manf"), 0);
    EXPECT_TRUE(Live());
}

TEST_F(ConnectionTest, TheDirectPathTakesTheNamedResourceWithoutASearch)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    // /a names the resource directly, in any case, and the driver receives it in upper case; /r
    // asks for a reset.
    Connect("/a vxi0::24::instr /r");
    EXPECT_EQ(CallsOf("viFindRsrc"), 0);
    EXPECT_EQ(driver.calls.at(0), "mtq2718_init(VXI0::24::INSTR,0,1)")
        << "upper case, reset asked for";
    EXPECT_EQ(app.GetResourceName(), "VXI0::24");
    EXPECT_EQ(app.GetSlot(), 3);
}

TEST_F(ConnectionTest, ATrailingSwitchPassesAnEmptyNameAndAFailedInitMeans1069)
{
    driver.initStatus = VI_ERROR_RSRC_NFOUND;
    // -A at the end of the line has no name after it, so the driver's init gets an empty name.
    Connect("/r -A");
    EXPECT_EQ(driver.calls.at(0), "mtq2718_init(,0,1)");
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"Instrument  _init failed!  Creating non live panel."}));
    EXPECT_FALSE(Live());
    EXPECT_EQ(app.GetResourceName(), "") << "the chosen (empty) name stays after the failure";
    EXPECT_EQ(app.GetSlot(), -1);
    EXPECT_TRUE(Has(log, "release driver"));
    ExpectWaitCursorBalanced();
}

TEST_F(ConnectionTest, ADriverLackingAnEntryPointMeansMessage14)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    // The missing entry point is found after a resource has been chosen, which is why the name
    // stays set.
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
    // Only the low 16 bits are kept and read as unsigned, so 0xFFFFFFFF gives 65535 rather than
    // -1.
    visa.resources[0].slotRaw = 0xFFFFFFFFu; // the 16-bit value -1
    Connect();
    EXPECT_EQ(app.GetSlot(), 65535);
}

TEST_F(ConnectionTest, AVisaClaimingMoreMatchesThanItDeliversDoesNotHangTheSearch)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    // VISA claims four billion matches, but the first viFindNext fails, and the search stops there
    // rather than looping up to the claimed count.
    visa.claimedCount = 4000000000u;
    visa.findNextStatus = VI_ERROR_RSRC_NFOUND;
    Connect();
    EXPECT_EQ(CallsOf("viFindNext"), 1);
    EXPECT_TRUE(Live());
}

TEST_F(ConnectionTest, AVisaWithoutTheStandardEntryPointsCountsAsNoVisa)
{
    // A VISA without one of the required entry points is handled like a missing VISA, and both
    // libraries loaded by then are released.
    visa.missing = {"viRead"};
    Connect();
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"Could not find VISA.DLL.  Creating non live panel."}));
    EXPECT_TRUE(Has(log, "release visa"));
    EXPECT_TRUE(Has(log, "release driver"));
}

// Every stage that gives up writes one line for standard error, before its box, with what
// the box leaves out; a connection that succeeds writes none.
TEST_F(ConnectionTest, EachStageThatGivesUpExplainsItselfInOneLineBeforeItsBox)
{
    const std::string noVisa = "box:Could not find VISA.DLL.  Creating non live panel.";
    const std::string initFailed = "box:Instrument  _init failed!  Creating non live panel.";
    // Each case resets the fakes, lets its script change them, connects a fresh state, and
    // compares the transcript line by line; a standard-error line must come before its box.
    const struct {
        const char* stage;
        std::function<void()> script;
        std::string commandLine;
        bool haveVisa;
        bool haveDriver;
        std::vector<std::string> transcript;
    } cases[] = {
        {"no VISA",
         [] {},
         "",
         false,
         true,
         {"line:VISA library not loaded: visa: not found (scripted)", noVisa}},
        {"no driver",
         [] {},
         "",
         true,
         false,
         {"line:instrument driver not loaded: driver: not found (scripted)",
          "box:Could not find the instrument driver dll.  Creating non live panel."}},
        {"VISA lacks an entry point",
         [&] { visa.missing = {"viRead"}; },
         "",
         true,
         true,
         {"line:VISA library visa: missing entry point viRead", noVisa}},
        {"resource manager",
         [&] { visa.rmStatus = VI_ERROR_SYSTEM_ERROR; },
         "",
         true,
         true,
         {"line:viOpenDefaultRM failed: status 0xBFFF0000 (VISA text of -1073807360)",
          "box:Open of default RM failed, creating non live panel."}},
        {"search",
         [&] { visa.findStatus = VI_ERROR_RSRC_NFOUND; },
         "",
         true,
         true,
         {"line:viFindRsrc(\"?*INSTR\") failed: status 0xBFFF0011 (VISA text of -1073807343)",
          "box:Did not find an MT Q2718 instrument.  Creating non live panel."}},
        {"none qualifies",
         [&] {
             // Neither resource qualifies: the first has the wrong model and the second gives
             // another maker's reply. The line gives the count, 2, and both names.
             visa.resources = {Vxi("VXI0::5::INSTR"), Gpib("GPIB0::3::INSTR", "OTHERCO,DMM")};
             visa.resources[0].model = 690;
         },
         "",
         true,
         true,
         {"line:none of the 2 resources found qualified as an MT Q2718: VXI0::5::INSTR, "
          "GPIB0::3::INSTR",
          "box:Did not find an MT Q2718 instrument.  Creating non live panel."}},
        {"cancelled",
         [&] {
             // Two names contain "VXI", so the dialog is shown, and with the fresh recorder's
             // default choice nothing is chosen.
             visa.resources = {Vxi("GPIB-VXI0::24::INSTR"), Vxi("VXI0::24::INSTR")};
         },
         "",
         true,
         true,
         {"line:no instrument was chosen from GPIB-VXI0::24::INSTR, VXI0::24::INSTR",
          "box:Cancel will create non live panel."}},
        {"init fails",
         [&] { driver.initStatus = VI_ERROR_RSRC_NFOUND; },
         "/a vxi0::24::instr",
         true,
         true,
         {"line:mtq2718_init on \"VXI0::24::INSTR\" failed: status 0xBFFF0011 (text of "
          "-1073807343)",
          initFailed}},
        {"no init",
         [&] { driver.missing = {"mtq2718_init"}; },
         "/a VXI0::24::INSTR",
         true,
         true,
         {"line:instrument driver driver: missing entry point mtq2718_init", initFailed}},
        {"bad driver",
         [&] { driver.missing = {"mtq2718_range"}; },
         "/a VXI0::24::INSTR",
         true,
         true,
         {"line:instrument driver driver: missing entry point mtq2718_range",
          "box:Bad driver .dll file."}},
        {"live", [&] { visa.resources = {Vxi("VXI0::24::INSTR")}; }, "", true, true, {}},
    };
    for (const auto& c : cases) {
        // The fakes are assigned new values rather than replaced, so the static current pointers
        // set in SetUp still point at them.
        visa = FakeVisa{};
        driver = FakeDriver{};
        c.script();
        // A fresh recorder and state for each case keep one case's transcript out of the next.
        CRecordingUi recorder;
        CSfpAppState state;
        state.SetCommandLine(c.commandLine);
        state.SetLibraryLoader(std::make_unique<CFakeLoader>(log, c.haveVisa, c.haveDriver));
        state.ConnectInstrument();
        EXPECT_EQ(recorder.transcript, c.transcript) << c.stage;
        // Released before the next case resets the fakes, so the release calls reach the fakes
        // this case used.
        state.ReleaseAll();
    }
}

TEST(Connection, ResourceNamesForThePanelAndIdentification)
{
    // A trailing "::INSTR" is removed and the rest upper-cased. The suffix stays when it starts at
    // position 0, when the name ends in another suffix, or when the name is 107 characters or
    // more; a 106-character name is still shortened.
    EXPECT_EQ(PanelResourceName("VXI0::24::INSTR"), "VXI0::24");
    EXPECT_EQ(PanelResourceName("gpib0::9::instr"), "GPIB0::9");
    EXPECT_EQ(PanelResourceName("::INSTR"), "::INSTR") << "at position 0 it stays";
    EXPECT_EQ(PanelResourceName("TCPIP0::1.2.3.4::5025::SOCKET"), "TCPIP0::1.2.3.4::5025::SOCKET");
    EXPECT_EQ(PanelResourceName(std::string(100, 'A') + "::INSTR"),
              std::string(100, 'A') + "::INSTR");
    EXPECT_EQ(PanelResourceName(std::string(99, 'A') + "::INSTR"), std::string(99, 'A'));
    // Only the first n received characters are compared: 21 covers "MARVOLD-TESSIAN,Q2718", and 20
    // falls one short.
    EXPECT_TRUE(IdentificationMatches("MARVOLD-TESSIAN,Q2718", 21));
    EXPECT_FALSE(IdentificationMatches("MARVOLD-TESSIAN,Q2718", 20))
        << "only what was received counts";
    EXPECT_FALSE(IdentificationMatches("MARVOLD-TESSIAN,Q2719,x", 23));
}

// The choice policy alone: only the names and the /n switch decide.
TEST(ChooseCandidate, TakesTheOnlyNameOrTheOnlyVxiNameElseAsksTheOperator)
{
    // {false, i} means name i is taken without a dialog, and ask means the operator chooses. One
    // name is taken unless /n is given; otherwise the single name containing "VXI"
    // (case-sensitive) is taken; an empty list asks.
    const CCandidateChoice ask{true, 0};
    const struct {
        std::vector<std::string> names;
        bool noIdentification;
        CCandidateChoice expected;
    } rows[] = {
        {{"VXI0::24::INSTR"}, false, {false, 0}},
        {{"GPIB0::9::INSTR"}, false, {false, 0}},
        {{"GPIB0::9::INSTR"}, true, ask},                            // /n: always the dialog
        {{"GPIB0::9::INSTR", "VXI0::24::INSTR"}, false, {false, 1}}, // the one VXI name
        {{"VXI0::24::INSTR", "GPIB0::9::INSTR", "ASRL1::INSTR"}, false, {false, 0}},
        {{"GPIB-VXI0::24::INSTR", "VXI0::24::INSTR"}, false, ask}, // two hold "VXI"
        {{"GPIB0::9::INSTR", "GPIB1::9::INSTR"}, false, ask},      // none does
        {{"vxi0::24::INSTR", "GPIB0::9::INSTR"}, false, ask},      // case-sensitive
        {{"GPIB0::9::INSTR", "VXI0::24::INSTR"}, true, ask},
        {{}, false, ask},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ChooseCandidate(row.names, row.noIdentification), row.expected)
            << ::testing::PrintToString(row.names) << (row.noIdentification ? " /n" : "");
    }
}

// The stages on their own, against the scripted VISA.
TEST_F(ConnectionTest, IdentificationAndSlotReadAreStagesOfTheirOwn)
{
    // Resource 0 identifies; resource 1's lower-case reply does not; resource 2 is a VXI resource
    // whose raw slot 0x00050007 keeps its low 16 bits, 7; resource 3 has the wrong model and
    // passes only when identification is turned off.
    visa.resources = {Gpib("GPIB0::9::INSTR", kIdn),
                      Gpib("GPIB0::10::INSTR", "marvold-tessian,q2718"), Vxi("VXI0::24::INSTR"),
                      Vxi("VXI0::25::INSTR")};
    visa.resources[3].model = 690;
    visa.resources[2].slotRaw = 0x00050007u;
    std::vector<std::string> libraryLog;
    auto library = MakeFakeVisaLibrary(libraryLog);
    const CVisaFunctions entries = BindVisa(*library);
    // A null result means that every entry point the search uses was bound from the fake library.
    ASSERT_EQ(FirstMissingVisaEntry(entries, SearchVisaEntryPoints()), nullptr);
    ViSession rm = 0;
    // The stage functions below each open their session through this resource manager.
    ASSERT_EQ(entries.OpenDefaultRM(&rm), VI_SUCCESS);

    EXPECT_TRUE(IdentifyCandidate(entries, rm, "GPIB0::9::INSTR", false));
    EXPECT_FALSE(IdentifyCandidate(entries, rm, "GPIB0::10::INSTR", false));
    EXPECT_TRUE(IdentifyCandidate(entries, rm, "VXI0::24::INSTR", false));
    EXPECT_FALSE(IdentifyCandidate(entries, rm, "VXI0::25::INSTR", false));
    EXPECT_TRUE(IdentifyCandidate(entries, rm, "VXI0::25::INSTR", true)) << "no identification";
    EXPECT_EQ(visa.openSessions, 0) << "every candidate's session is closed again";

    EXPECT_EQ(ReadSlot(entries, rm, "VXI0::24::INSTR"), 7);
    // A name the fake does not list cannot be opened, which gives -1 just as a failed attribute
    // read does.
    EXPECT_EQ(ReadSlot(entries, rm, "VXI0::99::INSTR"), -1) << "cannot be opened";
    visa.resources[2].slotStatus = VI_ERROR_NSUP_ATTR;
    EXPECT_EQ(ReadSlot(entries, rm, "VXI0::24::INSTR"), -1);
    EXPECT_EQ(visa.openSessions, 0);
}

TEST_F(ConnectionTest, TheSequenceReturnsWhatTheApplicationAdopts)
{
    visa.resources = {Vxi("VXI0::24::INSTR")};
    CFakeLoader loader(log, true, true);
    // RunConnection is called without CSfpAppState and returns the instrument, slot and panel name
    // for the application to take over.
    CConnectionResult result = RunConnection(CCommandLine(""), loader);
    ASSERT_NE(result.instrument, nullptr);
    EXPECT_TRUE(result.instrument->IsLive());
    EXPECT_EQ(result.slot, 3);
    EXPECT_EQ(result.resourceName, "VXI0::24");
    EXPECT_TRUE(ui.Boxes().empty());

    visa.rmStatus = VI_ERROR_SYSTEM_ERROR;
    // The same loader is used again; with the resource manager failing, the result has no
    // instrument and the panel name "Emulated".
    CConnectionResult failed = RunConnection(CCommandLine(""), loader);
    EXPECT_EQ(failed.instrument, nullptr);
    EXPECT_EQ(failed.resourceName, "Emulated");
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"Open of default RM failed, creating non live panel."}));
}

TEST_F(ConnectionTest, SystemLoaderFindsNoLibrariesWhereThereAreNone)
{
    // With an explicit file that does not exist the search is not tried behind it.
    platform::SetEnvironment(kVisaLibraryVariable, "/nonexistent/libvisa.so");
    auto loader = MakeSystemLibraryLoader();
    EXPECT_EQ(loader->LoadVisa().library, nullptr);
    platform::RemoveEnvironment(kVisaLibraryVariable);
}

} // namespace

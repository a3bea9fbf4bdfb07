// The program and its driver choose the same VISA file. The library search path holds, in
// this order, a stub libvisa.so that exports only viOpenDefaultRM and a complete VISA as
// libvisa.so.7 (our libvisa.so under a vendor's versioned name), then the driver. Both
// must pass over the stub; the program must go live on the complete one.
#include "app/app_state.h"
#include "instrument/connection.h"
#include "support/recording_ui.h"
#include "visa_loader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class StubFirstOnTheSearchPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        // VISA from the search path, as installed; the resources are the built-in digitizer's.
        setenv("SFP_VISA_LIBRARY", "", 1);
        setenv("SIMVISA_CONFIG", FINDER_TEST_CONFIG, 1);
    }
};

TEST_F(StubFirstOnTheSearchPath, TheDriversFinderTakesTheCompleteLibraryAndSaysWhyNotTheStub)
{
    {
        // Asked for the stub's one entry point only, the finder takes the stub. (First: once
        // the complete library is loaded, the loader answers "libvisa.so" with it, whose own
        // name is libvisa.so.)
        CVisaLibrary stub;
        ASSERT_EQ(stub.Load({"viOpenDefaultRM"}), VisaLoadOutcome::Loaded);
        EXPECT_EQ(stub.FileName(), "libvisa.so");
        EXPECT_EQ(stub.Fn().FindRsrc, nullptr);
    }
    CVisaLibrary visa;
    ASSERT_EQ(visa.Load(), VisaLoadOutcome::Loaded) << visa.Problem();
    EXPECT_EQ(visa.FoundBy(), "system search: libvisa.so.7");
    EXPECT_EQ(visa.FileName(), "libvisa.so.7");
    EXPECT_EQ(visa.Problem(), "libvisa.so: missing entry point viFindRsrc");
}

TEST_F(StubFirstOnTheSearchPath, TheProgramGoesLiveOnTheFileTheDriverTakes)
{
    // The program's own loader hands the complete library to the connection sequence.
    auto loader = MakeSystemLibraryLoader();
    CLoadedVisa loaded = loader->LoadVisa();
    auto& visa = loaded.library;
    ASSERT_NE(visa, nullptr);
    EXPECT_EQ(visa->FoundAs(), "libvisa.so.7");
    EXPECT_NE(visa->Symbol("viFindRsrc"), nullptr);
    visa.reset();

    // The whole sequence: no message, the built-in digitizer found and identified, the
    // driver's session opened on it, and a setting read through the driver.
    CRecordingUi ui;
    CSfpAppState app;
    app.SetCommandLine("");
    app.ConnectInstrument();
    EXPECT_EQ(ui.Boxes(), std::vector<std::string>{});
    ASSERT_NE(app.GetInstrument(), nullptr);
    EXPECT_TRUE(app.GetInstrument()->IsLive());
    EXPECT_EQ(app.GetResourceName(), "VXI0::24");
    std::int32_t count = 0;
    app.GetInstrument()->GetSampleCount(&count);
    EXPECT_EQ(app.GetInstrument()->GetStatus(), VI_SUCCESS);
    EXPECT_GT(count, 0);
    app.ReleaseAll();
}

} // namespace

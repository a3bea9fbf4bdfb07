// Injected faults: a failing self test and queries that are parsed but never answered.
#include "test_support.h"

#include <stdexcept>

namespace simdig::test {
namespace {

TEST(FaultsTest, FailingSelfTestAnswersNonZeroAndQueuesTheReason)
{
    Config cfg = QuietConfig();
    cfg.faults.selfTestFails = true;
    Digitizer d(cfg);
    EXPECT_EQ(AskText(d, "*TST?"), "1");
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "-330,\"Self-test failed\"");
}

TEST(FaultsTest, SilentQueriesMatchAnySpellingAndOnlyThatCommand)
{
    Config cfg = QuietConfig();
    cfg.faults.silentQueries = {"*IDN?", "FETC1?", "syst:err:next?"};
    Digitizer d(cfg);
    EXPECT_FALSE(Ask(d, "*IDN?"));
    EXPECT_FALSE(Ask(d, "*idn?"));
    d.Write("INIT\n", false);
    EXPECT_FALSE(Ask(d, "FETCH1?"));
    EXPECT_FALSE(Ask(d, "FETC?")); // suffix 1 when left out
    EXPECT_TRUE(Ask(d, "FETC2?")); // the other channel answers
    EXPECT_FALSE(Ask(d, "SYSTEM:ERROR?"));
    EXPECT_EQ(AskText(d, "SYST:ERR:COUN?"), "0"); // and nothing was queued for them
    // A silent query in a message with others: only its own answer is missing.
    EXPECT_EQ(AskText(d, "*IDN?;*OPC?"), "1");
    EXPECT_EQ(AskText(d, "*TST?"), "0");
}

TEST(FaultsTest, SilentQueryThatIsNoQueryIsRefused)
{
    for (const char* bad : {"*RST", "FOO?", "SAMP:COUN", ""}) {
        Config cfg = QuietConfig();
        cfg.faults.silentQueries = {bad};
        EXPECT_THROW(Digitizer{cfg}, std::invalid_argument) << bad;
    }
}

TEST(FaultsTest, IdentityCarriesSerialAndFirmware)
{
    Config cfg = QuietConfig();
    cfg.serial = "Q2718-0042";
    cfg.firmware = "B.02.07";
    Digitizer d(cfg);
    EXPECT_EQ(AskText(d, "*IDN?"), "MARVOLD-TESSIAN,Q2718,Q2718-0042,B.02.07");
}

} // namespace
} // namespace simdig::test

// Injected faults: a failing self test, queries that are parsed but never answered, and per
// header late answers and queued errors. Also the header spellings faults are matched by.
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

TEST(FaultsTest, AnInjectedErrorIsQueuedWhenItsHeaderRunsAndTheCommandStillWorks)
{
    Config cfg = QuietConfig();
    cfg.faults.headers = {
        {"SAMP:COUN", {}, std::pair<int, std::string>{-222, "Data out of range"}},
        {"FETC2?", {}, std::pair<int, std::string>{105, "Fan failure"}},
        {"*IDN?", {}, std::pair<int, std::string>{-330, "Self-test failed"}},
    };
    cfg.faults.silentQueries = {"*IDN?"};
    Digitizer d(cfg);
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "1000,0"); // the query form is another header
    EXPECT_EQ(AskText(d, "SYST:ERR:COUN?"), "0");
    d.Write("SAMPLE:COUNT 5;:INIT\n", false);
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "5,0");
    EXPECT_TRUE(Ask(d, "FETC1?"));
    EXPECT_EQ(DecodeBlock(*Ask(d, "FETC2?")).size(), 5u);
    EXPECT_FALSE(Ask(d, "*IDN?")); // silent, and its error still comes
    EXPECT_EQ(DrainErrors(d), (std::vector<int>{-222, 105, -330}));
}

TEST(FaultsTest, ALateAnswerComesAfterItsDelayOrNotAtAll)
{
    Config cfg = QuietConfig();
    cfg.faults.headers = {{"*IDN?", std::chrono::milliseconds(150), std::nullopt}};
    Digitizer d(cfg);
    EXPECT_EQ(AskText(d, "*TST?"), "0"); // other headers answer at once

    const Clock::time_point start = Clock::now();
    d.Write("*IDN?;*TST?\n", false);
    EXPECT_FALSE(d.Read(Clock::now())); // the whole response waits
    const auto due = d.AnswerDueAt();
    ASSERT_TRUE(due);
    EXPECT_GE(*due, start + 150ms);
    const auto r = d.Read(start + 5s);
    EXPECT_GE(Clock::now() - start, 150ms);
    EXPECT_EQ(r, "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00;0\n");

    // A controller that gave up clears the device: the late answer never comes.
    d.Write("*IDN?\n", false);
    d.DeviceClear();
    EXPECT_FALSE(d.Read(Clock::now() + 300ms));
    // One that sends its next message instead interrupts it.
    d.Write("*IDN?\n", false);
    EXPECT_EQ(AskText(d, "*TST?"), "0");
    EXPECT_EQ(DrainErrors(d), std::vector<int>{-410});
}

TEST(FaultsTest, FaultsOnHeadersTheDigitizerDoesNotHaveAreRefused)
{
    const std::vector<HeaderFault> bad = {
        {"FOO?", {}, std::nullopt},
        {"*RST", std::chrono::milliseconds(10), std::nullopt}, // nothing to answer late
        {"*IDN?", std::chrono::milliseconds(-1), std::nullopt},
    };
    for (const HeaderFault& f : bad) {
        Config cfg = QuietConfig();
        cfg.faults.headers = {f};
        EXPECT_THROW(Digitizer{cfg}, std::invalid_argument) << f.header;
    }
}

TEST(HeaderSpellingTest, EveryAcceptedSpellingHasOneShortForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"*idn?", "*IDN?"},
        {"SAMPLE:COUNT", "SAMP:COUN"},
        {"samp:coun?", "SAMP:COUN?"},
        {":SAMP:TIMER?", "SAMP:TIM?"},
        {"VOLT:RANG", "SENS1:VOLT:RANG"},
        {"sense2:voltage:dc:range:upper?", "SENS2:VOLT:RANG?"},
        {"FETCH?", "FETC1?"},
        {"fetc2?", "FETC2?"},
        {"SYST:ERR:NEXT?", "SYST:ERR?"},
        {"INIT:IMM", "INIT"},
    };
    for (const auto& [spelling, canonical] : cases)
        EXPECT_EQ(CanonicalHeader(spelling), canonical) << spelling;
    for (const char* none : {"", "FOO", "FETC", "SAMP:COUN:X", "*IDN ?", "SAMP:COUN 5"})
        EXPECT_FALSE(CanonicalHeader(none)) << none;
}

TEST(HeaderSpellingTest, TheHeadersOfAMessageFollowThePathRules)
{
    EXPECT_EQ(MessageHeaders("SAMP:COUN 5;TIM 1E-6;:INIT;*OPC?;FETC2?\n"),
              (std::vector<std::string>{"SAMP:COUN", "SAMP:TIM", "INIT", "*OPC?", "FETC2?"}));
    // Several messages; a quoted ';' is no separator; the path starts again per message.
    EXPECT_EQ(MessageHeaders("SENS2:VOLT:RANG 4;RANG?\nSYST:ERR:NEXT?;COUN?\r\n*RST"),
              (std::vector<std::string>{"SENS2:VOLT:RANG", "SENS1:VOLT:RANG?", "SYST:ERR?",
                                        "SYST:ERR:COUN?", "*RST"}));
    // A message stops at a unit the digitizer does not know, as the digitizer does.
    EXPECT_EQ(MessageHeaders("*CLS;BOGUS 1;*RST\nINIT"),
              (std::vector<std::string>{"*CLS", "INIT"}));
    EXPECT_EQ(MessageHeaders(""), std::vector<std::string>{});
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

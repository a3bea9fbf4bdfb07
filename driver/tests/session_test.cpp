// The driver against the simulated digitizer behind the real libvisa.so: opening, settings
// and their coercion, the error queue, time-outs, acquisitions, self test, status texts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "driver_library.h"
#include "visa_loader.h"

namespace drv_test {
namespace {

std::string Text(const ViChar* s) { return std::string(s); }

// ---- opening

TEST(Init, OpensTheDefaultResourceWithIdentificationAndReset)
{
    ViSession vi = VI_NULL;
    char name[] = "VXI0::24::INSTR";
    ASSERT_EQ(Drv().init(name, VI_TRUE, VI_TRUE, &vi), VI_SUCCESS);
    ASSERT_NE(vi, static_cast<ViSession>(VI_NULL));
    // After *RST the instrument is at its power-on settings.
    ViInt32 count = 0, pre = -1;
    ViReal64 period = 0, range = 0;
    EXPECT_EQ(Drv().sampCount_Q(vi, &count, &pre), VI_SUCCESS);
    EXPECT_EQ(Drv().sampTim_Q(vi, &period), VI_SUCCESS);
    EXPECT_EQ(Drv().range_Q(vi, 2, &range), VI_SUCCESS);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(pre, 0);
    EXPECT_DOUBLE_EQ(period, 10e-6);
    EXPECT_DOUBLE_EQ(range, 8.0);
}

TEST(Init, WithoutResetKeepsTheSettingsOfAnEarlierSession)
{
    const ViSession first = OpenSession("VXI0::24::INSTR");
    ASSERT_EQ(Drv().range(first, 1, 64.0), VI_SUCCESS);
    const ViSession second = OpenSession("VXI0::24::INSTR", VI_FALSE, VI_FALSE);
    ViReal64 range = 0;
    ASSERT_EQ(Drv().range_Q(second, 1, &range), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(range, 64.0);
    EXPECT_NE(first, second);
}

TEST(Init, FailuresLeaveNoSession)
{
    struct Case {
        const char* name;
        ViBoolean idQuery;
        ViStatus expected;
    };
    const Case cases[] = {
        {"VXI0::99::INSTR", VI_FALSE, VI_ERROR_RSRC_NFOUND},   // nothing there
        {"", VI_FALSE, VI_ERROR_INV_RSRC_NAME},                // a command line ending in -a
        {"GPIB0::22::INSTR", VI_TRUE, VI_ERROR_FAIL_ID_QUERY}, // another maker's meter
    };
    for (const Case& c : cases) {
        ViSession vi = 77;
        std::string name(c.name);
        EXPECT_EQ(Drv().init(name.data(), c.idQuery, VI_FALSE, &vi), c.expected) << c.name;
        EXPECT_EQ(vi, static_cast<ViSession>(VI_NULL)) << c.name;
    }
    // The meter opens when nobody asks who it is.
    EXPECT_NE(OpenSession("GPIB0::22::INSTR", VI_FALSE, VI_FALSE), static_cast<ViSession>(VI_NULL));
}

TEST(Init, PassesTheWarningOfTheOpeningOnAndTheSessionWorks)
{
    ViSession vi = VI_NULL;
    char name[] = "VXI0::26::INSTR";
    ASSERT_EQ(Drv().init(name, VI_TRUE, VI_TRUE, &vi), VI_SUCCESS_DEV_NPRESENT);
    ViReal64 range = 0;
    EXPECT_EQ(Drv().range_Q(vi, 1, &range), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(range, 8.0);
}

// ---- settings

TEST_F(Q2718Session, SettingsAreCoercedToTheInstrumentsStepsAndReadBack)
{
    ASSERT_EQ(Drv().range(vi, 1, 3.0), VI_SUCCESS);
    ASSERT_EQ(Drv().range(vi, 2, 0.3), VI_SUCCESS);
    ASSERT_EQ(Drv().sampTim(vi, 3e-6), VI_SUCCESS);
    ASSERT_EQ(Drv().sampCount(vi, 2000, 5), VI_SUCCESS);
    ViReal64 r1 = 0, r2 = 0, period = 0;
    ViInt32 count = 0, pre = 0;
    ASSERT_EQ(Drv().range_Q(vi, 1, &r1), VI_SUCCESS);
    ASSERT_EQ(Drv().range_Q(vi, 2, &r2), VI_SUCCESS);
    ASSERT_EQ(Drv().sampTim_Q(vi, &period), VI_SUCCESS);
    ASSERT_EQ(Drv().sampCount_Q(vi, &count, &pre), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(r1, 4.0);
    EXPECT_DOUBLE_EQ(r2, 0.5);
    EXPECT_DOUBLE_EQ(period, 5e-6);
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(pre, 5);
    EXPECT_EQ(NextError().first, 0);
}

TEST_F(Q2718Session, OutOfRangeSettingQueuesMinus222AndKeepsTheSetting)
{
    ASSERT_EQ(Drv().range(vi, 1, 16.0), VI_SUCCESS);
    // The driver passes the request on; the instrument judges it.
    ASSERT_EQ(Drv().range(vi, 1, 1000.0), VI_SUCCESS);
    const auto [number, text] = NextError();
    EXPECT_EQ(number, -222);
    EXPECT_EQ(text, "-222,\"Data out of range\"");
    const auto [after, afterText] = NextError();
    EXPECT_EQ(after, 0);
    EXPECT_EQ(afterText, "0,\"No error\"");
    ViReal64 range = 0;
    ASSERT_EQ(Drv().range_Q(vi, 1, &range), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(range, 16.0);

    ASSERT_EQ(Drv().sampCount(vi, 0, 0), VI_SUCCESS);
    EXPECT_EQ(NextError().first, -222);
    ASSERT_EQ(Drv().sampTim(vi, 20.0), VI_SUCCESS);
    EXPECT_EQ(NextError().first, -222);
    ViInt32 count = 0, pre = 0;
    ASSERT_EQ(Drv().sampCount_Q(vi, &count, &pre), VI_SUCCESS);
    EXPECT_EQ(count, 1000);
}

TEST_F(Q2718Session, ResetReturnsToThePowerOnSettings)
{
    ASSERT_EQ(Drv().sampTim(vi, 1e-3), VI_SUCCESS);
    ASSERT_EQ(Drv().reset(vi), VI_SUCCESS);
    ViReal64 period = 0;
    ASSERT_EQ(Drv().sampTim_Q(vi, &period), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(period, 10e-6);
}

TEST_F(Q2718Session, TimeOutRoundTrip)
{
    ASSERT_EQ(Drv().timeOut(vi, 12000), VI_SUCCESS);
    ViInt32 ms = 0;
    ASSERT_EQ(Drv().timeOut_Q(vi, &ms), VI_SUCCESS);
    EXPECT_EQ(ms, 12000);
    ASSERT_EQ(Drv().timeOut(vi, 120000), VI_SUCCESS);
    ASSERT_EQ(Drv().timeOut_Q(vi, &ms), VI_SUCCESS);
    EXPECT_EQ(ms, 120000);
}

// ---- acquisitions

TEST_F(Q2718Session, FetchWithoutAnAcquisitionTimesOutAndTheQueueSaysWhy)
{
    ASSERT_EQ(Drv().timeOut(vi, 100), VI_SUCCESS);
    std::vector<ViInt16> ch1(1000, 111);
    ViInt32 delivered = -5;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Drv().fetch_Q(vi, 1000, ch1.data(), nullptr, &delivered), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(delivered, -5);
    EXPECT_EQ(ch1[0], 111);
    EXPECT_EQ(NextError().first, -230);
    // The session goes on: no late answer is taken for the next query's.
    ViReal64 range = 0;
    EXPECT_EQ(Drv().range_Q(vi, 1, &range), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(range, 8.0);
}

TEST_F(Q2718Session, FetchDeliversBothChannelsScaledToTheirRanges)
{
    // Channel 1 is a 5 V sine, channel 2 a 2 V square with a little noise.
    ASSERT_EQ(Drv().sampCount(vi, 500, 0), VI_SUCCESS);
    ASSERT_EQ(Drv().range(vi, 1, 8.0), VI_SUCCESS);
    ASSERT_EQ(Drv().range(vi, 2, 4.0), VI_SUCCESS);
    ASSERT_EQ(Drv().initImm(vi), VI_SUCCESS);
    std::vector<ViInt16> ch1(600, 0x5555), ch2(600, 0x5555);
    ViInt32 delivered = 0;
    ASSERT_EQ(Drv().fetch_Q(vi, 600, ch1.data(), ch2.data(), &delivered), VI_SUCCESS);
    ASSERT_EQ(delivered, 500);
    EXPECT_EQ(ch1[500], 0x5555); // nothing beyond what was delivered
    const auto [min1, max1] = std::minmax_element(ch1.begin(), ch1.begin() + 500);
    const auto [min2, max2] = std::minmax_element(ch2.begin(), ch2.begin() + 500);
    // Peaks at 5/8 and 2/4 of full scale (32767): the sine within its sampling, the square
    // within six times its 0.02 V rms of noise (983 codes on 4 V).
    EXPECT_NEAR(*max1, 20479, 300);
    EXPECT_NEAR(*min1, -20479, 300);
    EXPECT_NEAR(*max2, 16384, 1000);
    EXPECT_NEAR(*min2, -16384, 1000);
    EXPECT_EQ(NextError().first, 0);
}

TEST_F(Q2718Session, FetchSkipsANullBufferAndDeliversAtMostWanted)
{
    ASSERT_EQ(Drv().sampCount(vi, 300, 0), VI_SUCCESS);
    ASSERT_EQ(Drv().initImm(vi), VI_SUCCESS);
    std::vector<ViInt16> both1(300), both2(300);
    ViInt32 delivered = 0;
    ASSERT_EQ(Drv().fetch_Q(vi, 300, both1.data(), both2.data(), &delivered), VI_SUCCESS);
    ASSERT_EQ(delivered, 300);

    // The same acquisition, fetched again: channel 2 alone, then 100 of channel 1.
    std::vector<ViInt16> only2(300, 7);
    ASSERT_EQ(Drv().fetch_Q(vi, 300, nullptr, only2.data(), &delivered), VI_SUCCESS);
    EXPECT_EQ(delivered, 300);
    EXPECT_EQ(only2, both2);
    std::vector<ViInt16> first100(300, 7);
    ASSERT_EQ(Drv().fetch_Q(vi, 100, first100.data(), nullptr, &delivered), VI_SUCCESS);
    EXPECT_EQ(delivered, 100);
    EXPECT_TRUE(std::equal(first100.begin(), first100.begin() + 100, both1.begin()));
    EXPECT_TRUE(
        std::all_of(first100.begin() + 100, first100.end(), [](ViInt16 v) { return v == 7; }));

    // No buffer at all: nothing asked, nothing delivered.
    delivered = 99;
    EXPECT_EQ(Drv().fetch_Q(vi, 300, nullptr, nullptr, &delivered), VI_SUCCESS);
    EXPECT_EQ(delivered, 0);
}

TEST_F(Q2718Session, FetchOfTheLargestAcquisition)
{
    ASSERT_EQ(Drv().sampCount(vi, 262144, 0), VI_SUCCESS);
    ASSERT_EQ(Drv().initImm(vi), VI_SUCCESS);
    std::vector<ViInt16> ch1(262144), ch2(262144);
    ViInt32 delivered = 0;
    ASSERT_EQ(Drv().fetch_Q(vi, 262144, ch1.data(), ch2.data(), &delivered), VI_SUCCESS);
    EXPECT_EQ(delivered, 262144);
    EXPECT_EQ(NextError().first, 0);
}

// ---- self test

TEST_F(Q2718Session, SelfTestPasses)
{
    ViInt16 result = -1;
    ViChar message[256] = {};
    ASSERT_EQ(Drv().self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Text(message), "Self test passed");
}

TEST(SelfTest, AFailingInstrumentSaysSoAndQueuesMinus330)
{
    const ViSession vi = OpenSession("VXI0::25::INSTR");
    DrainErrors(vi);
    ViInt16 result = 0;
    ViChar message[256] = {};
    ASSERT_EQ(Drv().self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Text(message), "Self test failed: 1");
    ViInt32 number = 0;
    ASSERT_EQ(Drv().error_query(vi, &number, message), VI_SUCCESS);
    EXPECT_EQ(number, -330);
}

// ---- status texts

TEST(ErrorMessage, TextsForVisaAndDriverStatuses)
{
    const ViSession vi = OpenSession("VXI0::24::INSTR");
    ViChar message[256] = {};
    ASSERT_EQ(Drv().error_message(vi, VI_ERROR_TMO, message), VI_SUCCESS);
    EXPECT_NE(Text(message).find("VI_ERROR_TMO"), std::string::npos) << message; // VISA's own

    ASSERT_EQ(Drv().error_message(VI_NULL, VI_ERROR_INV_RESPONSE, message), VI_SUCCESS);
    EXPECT_EQ(Text(message), "The instrument's answer is not valid (short, malformed or too long)");
    ASSERT_EQ(Drv().error_message(vi, VI_ERROR_PARAMETER2, message), VI_SUCCESS);
    EXPECT_EQ(Text(message), "Parameter 2 out of range or not valid");
    ASSERT_EQ(Drv().error_message(vi, MTQ2718_ERROR_VISA_NOT_FOUND, message), VI_SUCCESS);
    EXPECT_EQ(Text(message), "The VISA library could not be loaded");

    EXPECT_EQ(Drv().error_message(vi, static_cast<ViStatus>(0xBFFC0F00u), message),
              VI_WARN_UNKNOWN_STATUS);
    EXPECT_EQ(Text(message), "Unknown status 0xBFFC0F00");
}

// ---- bad arguments and foreign handles

TEST_F(Q2718Session, BadArgumentsAreParameterErrors)
{
    ViInt32 i = 0;
    ViInt16 s = 0;
    ViReal64 d = 0;
    ViChar text[256];
    char name[] = "VXI0::24::INSTR";
    ViSession other = VI_NULL;
    struct Case {
        const char* call;
        ViStatus got;
        ViStatus expected;
    };
    const Case cases[] = {
        {"init name", Drv().init(nullptr, VI_FALSE, VI_FALSE, &other), VI_ERROR_PARAMETER1},
        {"init idQuery", Drv().init(name, 2, VI_FALSE, &other), VI_ERROR_PARAMETER2},
        {"init reset", Drv().init(name, VI_FALSE, 0x100, &other), VI_ERROR_PARAMETER3},
        {"init session", Drv().init(name, VI_FALSE, VI_FALSE, nullptr), VI_ERROR_PARAMETER4},
        {"timeOut -1", Drv().timeOut(vi, -1), VI_ERROR_PARAMETER2},
        {"timeOut_Q", Drv().timeOut_Q(vi, nullptr), VI_ERROR_PARAMETER2},
        {"self_test result", Drv().self_test(vi, nullptr, text), VI_ERROR_PARAMETER2},
        {"self_test message", Drv().self_test(vi, &s, nullptr), VI_ERROR_PARAMETER3},
        {"error_query number", Drv().error_query(vi, nullptr, text), VI_ERROR_PARAMETER2},
        {"error_query message", Drv().error_query(vi, &i, nullptr), VI_ERROR_PARAMETER3},
        {"error_message", Drv().error_message(vi, VI_ERROR_TMO, nullptr), VI_ERROR_PARAMETER3},
        {"sampCount_Q count", Drv().sampCount_Q(vi, nullptr, &i), VI_ERROR_PARAMETER2},
        {"sampCount_Q pre", Drv().sampCount_Q(vi, &i, nullptr), VI_ERROR_PARAMETER3},
        {"sampTim NaN", Drv().sampTim(vi, std::nan("")), VI_ERROR_PARAMETER2},
        {"sampTim inf", Drv().sampTim(vi, HUGE_VAL), VI_ERROR_PARAMETER2},
        {"sampTim_Q", Drv().sampTim_Q(vi, nullptr), VI_ERROR_PARAMETER2},
        {"range channel 3", Drv().range(vi, 3, 1.0), VI_ERROR_PARAMETER2},
        {"range channel 0", Drv().range(vi, 0, 1.0), VI_ERROR_PARAMETER2},
        {"range NaN", Drv().range(vi, 1, std::nan("")), VI_ERROR_PARAMETER3},
        {"range_Q channel -1", Drv().range_Q(vi, -1, &d), VI_ERROR_PARAMETER2},
        {"range_Q volts", Drv().range_Q(vi, 1, nullptr), VI_ERROR_PARAMETER3},
        {"fetch wanted", Drv().fetch_Q(vi, -1, nullptr, nullptr, &i), VI_ERROR_PARAMETER2},
        {"fetch delivered", Drv().fetch_Q(vi, 10, nullptr, nullptr, nullptr), VI_ERROR_PARAMETER5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.call;
    // None of them reached the instrument.
    EXPECT_EQ(NextError().first, 0);
}

TEST_F(Q2718Session, HandlesTheDriverDidNotOpenAreRefused)
{
    ViReal64 range = 0;
    EXPECT_EQ(Drv().range_Q(VI_NULL, 1, &range), MTQ2718_ERROR_NOT_SESSION);
    EXPECT_EQ(Drv().reset(0x7FFF1234), VI_ERROR_INV_OBJECT); // VISA knows no such handle

    // Valid VISA sessions, but not the driver's: whatever their user data holds, it is not
    // followed.
    CVisaLibrary visa;
    ASSERT_EQ(visa.Load(), VisaLoadOutcome::Loaded) << visa.Problem();
    ViSession rm = VI_NULL, foreign = VI_NULL;
    ASSERT_EQ(visa.Fn().OpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(visa.Fn().Open(rm, "VXI0::24::INSTR", VI_NO_LOCK, 0, &foreign), VI_SUCCESS);
    EXPECT_EQ(Drv().reset(foreign), MTQ2718_ERROR_NOT_SESSION);
    ASSERT_EQ(visa.Fn().SetAttribute(foreign, VI_ATTR_USER_DATA, 0xDEADBEEF), VI_SUCCESS);
    EXPECT_EQ(Drv().range_Q(foreign, 1, &range), MTQ2718_ERROR_NOT_SESSION);
    EXPECT_EQ(range, 0.0);
    visa.Fn().Close(rm);
    // The driver's own session is untouched by all this.
    EXPECT_EQ(Drv().range_Q(vi, 1, &range), VI_SUCCESS);
}

} // namespace
} // namespace drv_test

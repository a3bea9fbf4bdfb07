#include "instrument/driver_trace.h"
#include "instrument/live_instrument.h"
#include "platform/child_process.h"
#include "support/fake_libraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr ViStatus kParameterError = static_cast<ViStatus>(0xBFFC0002u);

class LiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDriver::current = &driver;
        library = MakeFakeDriverLibrary(log);
    }
    void TearDown() override { FakeDriver::current = nullptr; }
    std::unique_ptr<CLiveInstrument> Make()
    {
        auto instr = std::make_unique<CLiveInstrument>(ViSession{77}, library);
        driver.calls.clear();
        return instr;
    }

    FakeDriver driver;
    std::vector<std::string> log;
    std::unique_ptr<CSharedLibrary> library;
};

TEST_F(LiveTest, BindsTheFourteenEntriesInOrderAndOwnsTheLibrary)
{
    auto instr = Make();
    EXPECT_EQ(driver.lookups,
              (std::vector<std::string>{
                  "mtq2718_self_test", "mtq2718_timeOut", "mtq2718_timeOut_Q", "mtq2718_reset",
                  "mtq2718_error_query", "mtq2718_error_message", "mtq2718_sampCount_Q",
                  "mtq2718_sampTim_Q", "mtq2718_range_Q", "mtq2718_fetch_Q", "mtq2718_initImm",
                  "mtq2718_range", "mtq2718_sampCount", "mtq2718_sampTim"}));
    EXPECT_EQ(library, nullptr);
    EXPECT_TRUE(instr->IsLive());
    EXPECT_EQ(instr->GetSession(), 77u);
    instr.reset();
    EXPECT_EQ(log.back(), "release driver") << "the library goes with the instrument";
    EXPECT_TRUE(driver.calls.empty()) << "nothing is sent at the end: the session stays open";
}

TEST_F(LiveTest, AMissingEntryFailsConstructionAndLeavesTheLibraryWithTheCaller)
{
    driver.missing = {"mtq2718_range"};
    EXPECT_THROW(CLiveInstrument(ViSession{77}, library), CUserException);
    EXPECT_EQ(driver.lookups.size(), 12u) << "eleven found, the twelfth missing, none after";
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(std::count(log.begin(), log.end(), "release driver"), 0);
    EXPECT_NE(DriverEntryTable().initImm, nullptr) << "the entries found stay in the table";
}

TEST_F(LiveTest, SettersCallTheDriverThenReadTheQueue)
{
    auto instr = Make();
    instr->SetSampleCount(2000);
    instr->SetRange(2, 4.0);
    instr->Initiate();
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{"mtq2718_sampCount(2000,0)", "mtq2718_error_query",
                                        "mtq2718_range(2)", "mtq2718_error_query",
                                        "mtq2718_initImm", "mtq2718_error_query"}));
    EXPECT_EQ(instr->GetStatus(), VI_SUCCESS);
}

TEST_F(LiveTest, AWarningIsSuccessAndStillChecksTheQueue)
{
    auto instr = Make();
    driver.status = VI_SUCCESS_MAX_CNT;
    std::int32_t count = 0;
    instr->GetSampleCount(&count);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(instr->GetStatus(), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(driver.calls.back(), "mtq2718_error_query");
}

TEST_F(LiveTest, ANegativeStatusRaisesAndIsKept)
{
    auto instr = Make();
    driver.statusOf["mtq2718_range_Q"] = VI_ERROR_TMO;
    double volts = -1.0;
    EXPECT_THROW(instr->GetRange(1, &volts), CUserException);
    EXPECT_EQ(instr->GetStatus(), VI_ERROR_TMO);
    EXPECT_EQ(std::count(driver.calls.begin(), driver.calls.end(), "mtq2718_error_query"), 0);
}

TEST_F(LiveTest, AQueuedErrorAfterASuccessfulCallBecomesAnInstrumentError)
{
    auto instr = Make();
    driver.queue = {{-222, "-222,\"Data out of range\""}, {-113, "-113,\"Undefined header\""}};
    EXPECT_THROW(instr->SetRange(1, 1000.0), CUserException);
    EXPECT_EQ(instr->GetStatus(), SFP_INSTR_ERROR);
    EXPECT_STREQ(instr->GetErrorText(), "-222,\"Data out of range\"");
    std::int32_t number = 0;
    EXPECT_STREQ(instr->NextError(&number), "-113,\"Undefined header\"");
    EXPECT_EQ(number, -113);
    EXPECT_STREQ(instr->NextError(&number), "0,\"No error\"")
        << "an empty entry still fills the text";
    EXPECT_EQ(number, 0);
    EXPECT_EQ(instr->GetStatus(), SFP_INSTR_ERROR) << "NextError leaves the status alone";
}

TEST_F(LiveTest, AFailingQueueReadEndsTheReport)
{
    auto instr = Make();
    driver.errorQueryStatus = VI_ERROR_IO;
    std::int32_t number = 5;
    EXPECT_EQ(instr->NextError(&number), nullptr);
    EXPECT_EQ(number, 0);
    instr->Reset(); // a queue check whose read fails passes
}

TEST_F(LiveTest, ErrorMessageKeepsTheStatusOfItsOwnLookup)
{
    auto instr = Make();
    driver.statusOf["mtq2718_error_message"] = VI_SUCCESS;
    EXPECT_STREQ(instr->ErrorMessage(VI_ERROR_IO),
                 ("text of " + std::to_string(VI_ERROR_IO)).c_str());
    EXPECT_EQ(instr->GetStatus(), VI_SUCCESS);
    driver.statusOf["mtq2718_error_message"] = kParameterError;
    EXPECT_EQ(instr->ErrorMessage(VI_ERROR_IO), nullptr);
    EXPECT_EQ(instr->GetStatus(), kParameterError);
}

TEST_F(LiveTest, FetchPassesTheBuffersAsGivenAndTakesTheCountDelivered)
{
    auto instr = Make();
    std::vector<std::int16_t> ch2(100, 0);
    std::int32_t n = 100;
    driver.deliveredOverride = 60;
    instr->Fetch(&n, nullptr, ch2.data());
    EXPECT_EQ(driver.calls.front(), "mtq2718_fetch_Q(100,null,ch2)");
    EXPECT_EQ(n, 60);
    EXPECT_EQ(ch2[0], -100);

    driver.deliveredOverride = 5000; // more than asked: the buffers hold only 100
    n = 100;
    instr->Fetch(&n, nullptr, ch2.data());
    EXPECT_EQ(n, 100);

    driver.status = VI_ERROR_TMO;
    n = 100;
    EXPECT_THROW(instr->Fetch(&n, nullptr, ch2.data()), CUserException);
    EXPECT_EQ(n, 100) << "a failed call leaves the count as it was";
}

TEST_F(LiveTest, SelfTestRaisesTheTimeOutAndRestoresItEitherWay)
{
    auto instr = Make();
    driver.timeoutMs = 12000;
    driver.selfTestText = "Self test passed";
    std::int32_t result = 9;
    EXPECT_STREQ(instr->SelfTest(&result), "Self test passed");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{"mtq2718_timeOut_Q", "mtq2718_timeOut(120000)",
                                        "mtq2718_self_test", "mtq2718_timeOut(12000)"}));
    EXPECT_EQ(driver.timeoutMs, 12000);

    driver.calls.clear();
    driver.selfTestResult = -3;
    driver.selfTestText = "Self test failed: 3";
    EXPECT_STREQ(instr->SelfTest(&result), "Self test failed: 3");
    EXPECT_EQ(result, -3) << "sign-extended";

    driver.calls.clear();
    driver.statusOf["mtq2718_self_test"] = VI_ERROR_TMO;
    EXPECT_THROW(instr->SelfTest(&result), CUserException);
    EXPECT_EQ(instr->GetStatus(), VI_ERROR_TMO);
    EXPECT_EQ(driver.calls.back(), "mtq2718_timeOut(12000)");
    EXPECT_EQ(driver.timeoutMs, 12000);
}

} // namespace

namespace {

std::vector<std::string> TraceLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(LiveTest, TheTraceHasEveryDriverCallWithItsArgumentsStatusAndDuration)
{
    auto instr = Make();
    const std::string path = testing::TempDir() + "sfp_driver_trace_" +
                             std::to_string(platform::CurrentProcessId()) + ".log";
    std::string reason;
    ASSERT_TRUE(StartDriverTrace(path, reason)) << reason;
    instr->SetRange(1, 0.25);
    std::int32_t count = 0;
    instr->GetSampleCount(&count);
    driver.queue = {{-222, "-222,\"Data out of range\xe9\"\n"}};
    EXPECT_THROW(instr->SetSamplePeriod(20.0), CUserException);
    driver.statusOf["mtq2718_range_Q"] = VI_ERROR_TMO;
    double volts = -1.0;
    EXPECT_THROW(instr->GetRange(2, &volts), CUserException);
    std::vector<std::int16_t> ch1(10);
    std::int32_t n = 10;
    instr->Fetch(&n, ch1.data(), nullptr);
    StopDriverTrace();
    EXPECT_EQ(instr->GetStatus(), VI_SUCCESS) << "the trace changes no status";

    const std::vector<std::string> lines = TraceLines(path);
    std::remove(path.c_str());
    const std::string kHead = R"( *\d+ us +\d+ us )";
    const std::string kOk = R"( = VI_SUCCESS \(0x00000000\))";
    const std::vector<std::string> expected = {
        R"(mtq2718_range\(vi=77, channel=1, volts=0\.25\))" + kOk,
        R"(mtq2718_error_query\(vi=77, \*errorNumber=0, \*message="0,\\"No error\\""\))" + kOk,
        R"(mtq2718_sampCount_Q\(vi=77, \*count=1000, \*preTrigger=0\))" + kOk,
        R"(mtq2718_error_query\(vi=77, \*errorNumber=0, \*message="0,\\"No error\\""\))" + kOk,
        R"(mtq2718_sampTim\(vi=77, seconds=20\))" + kOk,
        R"(mtq2718_error_query\(vi=77, \*errorNumber=-222, )"
        R"(\*message="-222,\\"Data out of range\\351\\"\\n"\))" +
            kOk,
        // A failed call: its outputs are left out, its status named.
        R"(mtq2718_range_Q\(vi=77, channel=2\) = VI_ERROR_TMO \(0xBFFF0015\))",
        R"(mtq2718_fetch_Q\(vi=77, wanted=10, ch1=buffer, ch2=NULL, \*delivered=10\))" + kOk,
        R"(mtq2718_error_query\(vi=77, \*errorNumber=0, \*message="0,\\"No error\\""\))" + kOk,
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(kHead + expected[i]))) << lines[i];
}

} // namespace

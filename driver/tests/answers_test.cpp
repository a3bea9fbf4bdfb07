// Devices whose answers lie, through the real libvisa.so: every bad answer is an error
// status, the caller's outputs stay as they were, and the session goes on working.
#include <vector>

#include "driver_library.h"

namespace drv_test {
namespace {

class LyingDevice : public testing::Test {
protected:
    void SetUp() override
    {
        vi = OpenSession("VXI0::40::INSTR", VI_TRUE, VI_FALSE);
        ASSERT_NE(vi, static_cast<ViSession>(VI_NULL));
        ASSERT_EQ(Drv().timeOut(vi, 1000), VI_SUCCESS);
    }
    // The one question the device answers honestly.
    void ExpectSessionStillWorks()
    {
        ViReal64 period = 0;
        EXPECT_EQ(Drv().sampTim_Q(vi, &period), VI_SUCCESS);
        EXPECT_DOUBLE_EQ(period, 5e-6);
    }
    ViSession vi = VI_NULL;
};

TEST_F(LyingDevice, MalformedNumbersAreInvalidResponses)
{
    ViInt32 count = 42, pre = 43;
    EXPECT_EQ(Drv().sampCount_Q(vi, &count, &pre), VI_ERROR_INV_RESPONSE); // "12x,0"
    EXPECT_EQ(count, 42);
    EXPECT_EQ(pre, 43);
    ViReal64 range = 1.5;
    EXPECT_EQ(Drv().range_Q(vi, 1, &range), VI_ERROR_INV_RESPONSE); // "NAN"
    EXPECT_EQ(range, 1.5);
    ViInt16 result = 9;
    ViChar message[256] = "untouched";
    EXPECT_EQ(Drv().self_test(vi, &result, message), VI_ERROR_INV_RESPONSE); // 70000
    EXPECT_EQ(result, 9);
    EXPECT_STREQ(message, "untouched");
    ViInt32 number = 5;
    EXPECT_EQ(Drv().error_query(vi, &number, message), VI_ERROR_INV_RESPONSE); // no closing quote
    EXPECT_EQ(number, 5);
    EXPECT_STREQ(message, "untouched");
    ExpectSessionStillWorks();
}

TEST_F(LyingDevice, AnOversizedAnswerIsRefusedAndItsRestDropped)
{
    ViReal64 range = 1.5;
    EXPECT_EQ(Drv().range_Q(vi, 2, &range), VI_ERROR_INV_RESPONSE); // 1219 characters
    EXPECT_EQ(range, 1.5);
    // What was not read of it is gone: the next answer is the next question's.
    ExpectSessionStillWorks();
}

TEST_F(LyingDevice, ShortAndOversizedBlocksWriteNothing)
{
    std::vector<ViInt16> ch1(64, 7), ch2(64, 7);
    ViInt32 delivered = -1;
    // Claims 100 bytes, brings 4.
    EXPECT_EQ(Drv().fetch_Q(vi, 64, ch1.data(), nullptr, &delivered), VI_ERROR_INV_RESPONSE);
    // Claims 999999999 bytes: refused on its header, nothing of that size is made.
    EXPECT_EQ(Drv().fetch_Q(vi, 64, nullptr, ch2.data(), &delivered), VI_ERROR_INV_RESPONSE);
    EXPECT_EQ(delivered, -1);
    EXPECT_EQ(ch1, std::vector<ViInt16>(64, 7));
    EXPECT_EQ(ch2, std::vector<ViInt16>(64, 7));
    ExpectSessionStillWorks();
}

// On a serial port the line feed ends a read, yet one inside a block's data is a sample.
TEST(SerialDevice, ALineFeedInsideABlockIsData)
{
    const ViSession vi = OpenSession("ASRL1::INSTR", VI_FALSE, VI_FALSE);
    ASSERT_EQ(Drv().timeOut(vi, 1000), VI_SUCCESS);
    ViInt16 ch1[4] = {7, 7, 7, 7};
    ViInt32 delivered = 0;
    ASSERT_EQ(Drv().fetch_Q(vi, 4, ch1, nullptr, &delivered), VI_SUCCESS);
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(ch1[0], 0x010A);
    EXPECT_EQ(ch1[1], 0x7F05);
    EXPECT_EQ(ch1[2], 7);

    // A second channel whose block is too long: neither buffer is written.
    ViInt16 a[4] = {7, 7, 7, 7}, b[4] = {7, 7, 7, 7};
    delivered = -1;
    EXPECT_EQ(Drv().fetch_Q(vi, 4, a, b, &delivered), VI_ERROR_INV_RESPONSE);
    EXPECT_EQ(delivered, -1);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(b[0], 7);
}

} // namespace
} // namespace drv_test

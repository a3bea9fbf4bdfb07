// Coercion of the settings to the instrument's steps, at and between steps and outside.
#include "test_support.h"

#include <cstdio>

namespace simdig::test {
namespace {

// Formats a value the way the digitizer answers a real setting, in exponent form with six digits
// after the point: 0.25 gives "2.500000E-01", so expected values can be compared as text with the
// query answers.
std::string Real(double v)
{ // the digitizer's NR3 answer format
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6E", v);
    return buf;
}

// One table row. An expected value of 0 can mark a refused request, because no range or period
// step is 0.
struct CoercionCase {
    const char* request;
    double expected; // 0: rejected with -222, setting kept
};

TEST(CoercionTest, RangeTakesTheSmallestStepThatHoldsTheRequest)
{
    // The steps are the powers of two from 0.25 to 256. A request below the lowest step is raised
    // to it ("0.001" gives 0.25), and one between steps goes up to the next ("10" gives 16). A
    // request above 256, zero or a negative value is refused.
    const CoercionCase cases[] = {
        {"0.25", 0.25}, {"0.001", 0.25}, {"0.2500001", 0.5}, {"0.5", 0.5}, {"0.75", 1},
        {"1", 1},       {"1.5", 2},      {"3", 4},           {"4", 4},     {"4.0001", 8},
        {"8", 8},       {"10", 16},      {"16", 16},         {"31", 32},   {"33", 64},
        {"100", 128},   {"128", 128},    {"200", 256},       {"256", 256}, {"256.01", 0},
        {"1000", 0},    {"0", 0},        {"-1", 0},          {"-256", 0},
    };
    // Both channels run the same table, each on a fresh digitizer.
    for (int ch = 1; ch <= 2; ++ch) {
        Digitizer d(QuietConfig());
        const std::string header = "SENS" + std::to_string(ch) + ":VOLT:RANG";
        for (const CoercionCase& c : cases) {
            // Setting 2 first means a refused request shows as 2 kept, which is what the check
            // below expects.
            d.Write(header + " 2\n", false); // a known starting point
            d.Write(header + " " + c.request + "\n", false);
            EXPECT_EQ(AskText(d, header + "?"), Real(c.expected ? c.expected : 2.0)) << c.request;
            EXPECT_EQ(DrainErrors(d), c.expected ? std::vector<int>{} : std::vector<int>{-222})
                << c.request;
        }
    }
}

TEST(CoercionTest, PeriodTakesTheSmallestStepAtOrAboveTheRequest)
{
    // The steps go 1, 2, 5 in each decade from 50 ns to 10 s: "300e-9" goes up to 500e-9 and
    // "7e-3" to 10e-3. A request below 50 ns is raised to 50 ns, and one above 10 s is refused.
    const CoercionCase cases[] = {
        {"1e-9", 50e-9},    {"50e-9", 50e-9},   {"51e-9", 100e-9},  {"100e-9", 100e-9},
        {"101e-9", 200e-9}, {"300e-9", 500e-9}, {"0.000001", 1e-6}, {"1.5e-6", 2e-6},
        {"3e-6", 5e-6},     {"9e-6", 10e-6},    {"10e-6", 10e-6},   {"11e-6", 20e-6},
        {"0.0003", 500e-6}, {"7e-3", 10e-3},    {"0.15", 0.2},      {"0.2", 0.2},
        {"0.7", 1},         {"1", 1},           {"1.01", 2},        {"4", 5},
        {"6", 10},          {"10", 10},         {"10.001", 0},      {"11", 0},
        {"0", 0},           {"-1e-6", 0},
    };
    Digitizer d(QuietConfig());
    for (const CoercionCase& c : cases) {
        d.Write("SAMP:TIM 1e-3\n", false);
        d.Write(std::string("SAMP:TIM ") + c.request + "\n", false);
        EXPECT_EQ(AskText(d, "SAMP:TIM?"), Real(c.expected ? c.expected : 1e-3)) << c.request;
        EXPECT_EQ(DrainErrors(d), c.expected ? std::vector<int>{} : std::vector<int>{-222})
            << c.request;
    }
}

TEST(CoercionTest, CountAndPreTriggerLimits)
{
    struct Case {
        const char* request;
        const char* expected; // nullptr: rejected with -222, both values kept
    };
    // The count runs from 1 to 262144, and the pre-trigger count from 0 to one less than the
    // count. A fractional count is rounded ("99.6" gives 100) and keeps the earlier pre-trigger
    // count of 5. "1,1" is refused because the pre-trigger count must stay below the count.
    const Case cases[] = {
        {"1", "1,0"},
        {"262144", "262144,5"},
        {"262145", nullptr},
        {"0", nullptr},
        {"-5", nullptr},
        {"99.6", "100,5"},
        {"100,99", "100,99"},
        {"100,100", nullptr},
        {"100,-1", nullptr},
        {"1,0", "1,0"},
        {"1,1", nullptr},
        {"1e12", nullptr},
        {"262144,262143", "262144,262143"},
    };
    Digitizer d(QuietConfig());
    for (const Case& c : cases) {
        d.Write("SAMP:COUN 50,5\n", false);
        d.Write(std::string("SAMP:COUN ") + c.request + "\n", false);
        EXPECT_EQ(AskText(d, "SAMP:COUN?"), c.expected ? c.expected : "50,5") << c.request;
        EXPECT_EQ(DrainErrors(d), c.expected ? std::vector<int>{} : std::vector<int>{-222})
            << c.request;
    }
    // A count alone keeps the pre-trigger count, shortened when the new count needs it.
    d.Write("SAMP:COUN 50,40\n", false);
    d.Write("SAMP:COUN 60\n", false);
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "60,40");
    // A pre-trigger count of 40 does not fit a count of 10, so it drops to 9, the largest value
    // allowed.
    d.Write("SAMP:COUN 10\n", false);
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "10,9");
}

} // namespace
} // namespace simdig::test

/*
 * Checks the helpers that turn a reading into text: AppendNumber for numbers, CodeToVolts for
 * scaling, IsoLocalTime and DefaultFileName for time stamps and names, and AppendReadingCsv for a
 * whole CReadingView. The number tests check exact round trips with a seeded random sweep, and
 * check that a decimal-comma locale does not change the output. The time tests run under ZoneTest,
 * which saves TZ in SetUp, lets each test choose a zone with InZone, and restores or removes TZ in
 * TearDown so that the next test sees the zone the process started with.
 */
#include "export/reading_csv.h"
#include "support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "platform/child_process.h"

namespace {

using std::chrono::system_clock;

// The local time zone of the process, for the length of one test.
class ZoneTest : public ::testing::Test {
protected:
    void InZone(const char* tz)
    {
        platform::SetEnvironment("TZ", tz);
        // tzset makes the C runtime reread TZ; without it, local time conversions could keep using
        // the zone from before.
        tzset();
    }
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_bHadZone = tz != nullptr;
        // Whether TZ existed is stored apart from its text, so TearDown can tell an unset variable
        // from an empty one.
        if (m_bHadZone) m_saved = tz;
    }
    void TearDown() override
    {
        if (m_bHadZone) {
            platform::SetEnvironment("TZ", m_saved);
        } else {
            // An unset TZ is removed again rather than set to empty, so later tests fall back to
            // the system zone.
            platform::RemoveEnvironment("TZ");
        }
        tzset();
    }

private:
    bool m_bHadZone = false;
    std::string m_saved;
};

// 2024-05-01 12:03:07.045 UTC
const system_clock::time_point kNoonUtc =
    system_clock::from_time_t(1714564987) + std::chrono::milliseconds(45);

// Formats into a fresh string, so each expectation sees only the text for one value.
std::string Number(double v)
{
    std::string s;
    AppendNumber(s, v);
    return s;
}

TEST(ReadingNumbers, AreTheShortestTextThatReadsBack)
{
    EXPECT_EQ(Number(0.0), "0");
    EXPECT_EQ(Number(0.1), "0.1");
    EXPECT_EQ(Number(5e-6), "5e-06");
    EXPECT_EQ(Number(-2.5), "-2.5");
    // 3 times 5e-6 is not exactly the double nearest 1.5e-05, so the shortest text that reads back
    // keeps the trailing digits.
    EXPECT_EQ(Number(3 * 5e-6), "1.5000000000000002e-05") << "i x period, not rounded for looks";
    EXPECT_EQ(Number(CodeToVolts(32767, 8.0)), "8");
    EXPECT_EQ(Number(CodeToVolts(-32767, 0.25)), "-0.25");

    // The fixed seed gives the same 2000 values on every run; ldexp of a mantissa in (-1, 1) with
    // an exponent from -30 to 30 covers magnitudes from about 1e-9 to 1e9.
    std::mt19937_64 rng(2718);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 2000; ++i) {
        const double v = std::ldexp(mantissa(rng), exponent(rng));
        const std::string text = Number(v);
        double back = 0.0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(res.ec, std::errc()) << text;
        ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text << " must read back bit for bit";
    }
}

TEST(ReadingNumbers, VoltsAreCodeTimesRangeOverFullScale)
{
    EXPECT_EQ(CodeToVolts(0, 8.0), 0.0);
    EXPECT_EQ(CodeToVolts(32767, 256.0), 256.0);
    // With a range of 1.0, -32768 gives about -1.0000305, just past the range.
    EXPECT_EQ(CodeToVolts(-32768, 1.0), -32768.0 / 32767.0) << "the one code beyond full scale";
    EXPECT_EQ(CodeToVolts(16384, 8.0), 16384 * 8.0 / 32767.0);
}

TEST(ReadingNumbers, KeepTheDecimalPointInADecimalCommaLocale)
{
    // The current locale name is copied before setlocale is called again, because the returned
    // pointer may be overwritten by the next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, DecimalCommaLocaleName()), nullptr)
        << DecimalCommaLocaleName() << ": scripts/setup generates it on Linux";
    const std::string text = Number(-2.5) + " " + Number(1.5e-7);
    // The locale is restored before the comparison, so a failed expectation does not leave later
    // tests running in the decimal-comma locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(text, "-2.5 1.5e-07");
}

TEST_F(ZoneTest, TimesAreIso8601LocalTimeWithTheirOffset)
{
    InZone("UTC0");
    EXPECT_EQ(IsoLocalTime(kNoonUtc), "2024-05-01T12:03:07.045+00:00");
    // In a POSIX TZ string the offset sign is inverted, so IST-5:30 is 5:30 east of UTC and
    // 12:03:07 UTC becomes 17:33:07.
    InZone("IST-5:30");
    EXPECT_EQ(IsoLocalTime(kNoonUtc), "2024-05-01T17:33:07.045+05:30");
}

TEST_F(ZoneTest, DaylightSavingTimeHasItsOwnOffset)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows C runtime keeps the daylight saving rules of the first local "
                    "time the process computed; a zone set later gets its standard offset "
                    "(measured under Wine's msvcrt)";
#endif
    // This rule puts daylight saving time between the second Sunday of March and the first Sunday
    // of November, so 1 May gives -04:00; 1704067200 is midnight UTC on 1 January 2024, which is
    // 19:00 the day before at -05:00.
    InZone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(IsoLocalTime(kNoonUtc), "2024-05-01T08:03:07.045-04:00") << "daylight saving time";
    EXPECT_EQ(IsoLocalTime(system_clock::from_time_t(1704067200)), "2023-12-31T19:00:00.000-05:00");
}

TEST_F(ZoneTest, DefaultNamesCarryTheLocalDateAndTime)
{
    InZone("IST-5:30");
    // The name uses the local date and time, 17:33:07 in the +05:30 zone, not the UTC time
    // 12:03:07.
    EXPECT_EQ(DefaultFileName(kNoonUtc, ".png"), "mtq2718-20240501-173307.png");
    EXPECT_EQ(DefaultFileName(kNoonUtc, ".csv"), "mtq2718-20240501-173307.csv");
}

TEST_F(ZoneTest, ACsvHasCommentsAHeaderAndOneRowPerSample)
{
    InZone("UTC0");
    // Worked values: ch1 with a 4 V range gives 32767 to 4 and -16384 to -16384*4/32767, about
    // -2.000061; ch2 with a 0.5 V range gives 100 to about 0.0015259. The time column is the row
    // index times 5e-6.
    const std::int16_t ch1[3] = {0, 32767, -16384};
    const std::int16_t ch2[3] = {100, -100, 32767};
    CReadingView r;
    r.resource = "VXI0::24";
    r.time = kNoonUtc;
    r.count = 3;
    r.period = 5e-6;
    r.channel[0] = {ch1, 4.0};
    r.channel[1] = {ch2, 0.5};
    // The buffer starts out non-empty, to check that AppendReadingCsv appends after existing text
    // instead of replacing it.
    std::string csv = "kept\n";
    AppendReadingCsv(csv, r);
    EXPECT_EQ(csv, "kept\n"
                   "# resource: VXI0::24\n"
                   "# time: 2024-05-01T12:03:07.045+00:00\n"
                   "# sample_count: 3\n"
                   "# sample_period_s: 5e-06\n"
                   "# ch1_range_V: 4\n"
                   "# ch2_range_V: 0.5\n"
                   "time_s,ch1_V,ch2_V\n"
                   "0,0,0.0015259254737998596\n"
                   "5e-06,4,-0.0015259254737998596\n"
                   "1e-05,-2.000061037018952,0.5\n");

    // Only the channels in the reading have a range and a column.
    r.channel[0] = {};
    // With channel 0 value-initialised, only channel 2 stays: its range line and its column
    // remain, and the row has a time and one value.
    r.count = 1;
    csv.clear();
    AppendReadingCsv(csv, r);
    EXPECT_EQ(csv, "# resource: VXI0::24\n"
                   "# time: 2024-05-01T12:03:07.045+00:00\n"
                   "# sample_count: 1\n"
                   "# sample_period_s: 5e-06\n"
                   "# ch2_range_V: 0.5\n"
                   "time_s,ch2_V\n"
                   "0,0.0015259254737998596\n");
}

} // namespace

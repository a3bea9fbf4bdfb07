/*
 * Checks the panel's conversions between numbers and unit texts. FormatUnitValue picks a unit by
 * magnitude and writes the text into a fixed buffer. ParseUnitValue reads a leading decimal number
 * and scales it by the first marker of its kind. ParseLeadingDouble and ParseLeadingInt read bare
 * numbers and clamp out-of-range ones to the largest finite value. The table-driven tests print
 * the failing input on a mismatch, and one fixture switches the whole process to a decimal-comma
 * locale and restores the previous one afterwards.
 */
#include "panel/units.h"
#include "support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The buffer is sized with kUnitTextSize, as the panel's own callers size theirs, so these
// expectations hold for the space real callers provide.
std::string Format(double v, int kind)
{
    char buf[kUnitTextSize];
    FormatUnitValue(v, kind, buf);
    return buf;
}

struct FormatCase {
    double value;
    int kind;
    const char* text;
};

// Zero takes the kind's smallest unit ("0 ns", "0 Hz", "0 uV"). A value exactly on a power of a
// thousand takes the larger unit (1000 Hz gives "1 kHz", while 999 stays in Hz). Negatives are
// scaled by magnitude, unknown kinds such as 7 or -1 print a bare "%g", and a value past the
// largest unit keeps it, as in "1e+30 V".
TEST(FormatUnitValue, ChoosesTheUnitByMagnitudeWithTheLargerUnitOnAThreshold)
{
    const FormatCase cases[] = {
        {0.0, UNIT_TIME, "0 ns"},          {0.0, UNIT_FREQUENCY, "0 Hz"},
        {0.0, UNIT_VOLTAGE, "0 uV"},       {0.01, UNIT_TIME, "10 ms"},
        {1e-6, UNIT_TIME, "1 us"},         {0.001, UNIT_TIME, "1 ms"},
        {1.0, UNIT_TIME, "1 s"},           {2.5, UNIT_TIME, "2.5 s"},
        {5e-8, UNIT_TIME, "50 ns"},        {256.0, UNIT_VOLTAGE, "256 V"},
        {0.25, UNIT_VOLTAGE, "250 mV"},    {0.0005, UNIT_VOLTAGE, "500 uV"},
        {0.001, UNIT_VOLTAGE, "1 mV"},     {1000.0, UNIT_FREQUENCY, "1 kHz"},
        {999.0, UNIT_FREQUENCY, "999 Hz"}, {2.5e6, UNIT_FREQUENCY, "2.5 MHz"},
        {1e6, UNIT_FREQUENCY, "1 MHz"},    {-0.25, UNIT_VOLTAGE, "-250 mV"},
        {-256.0, UNIT_VOLTAGE, "-256 V"},  {-2e-5, UNIT_TIME, "-20 us"},
        {1234567.0, 7, "1.23457e+06"},     {0.5, -1, "0.5"},
        {1e30, UNIT_VOLTAGE, "1e+30 V"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(Format(c.value, c.kind), c.text) << c.value << " kind " << c.kind;
    }
}

TEST(FormatUnitValue, LongestResultFitsTheCallersBuffer)
{
    // A "%g" number with a three-digit exponent and a three-letter unit.
    EXPECT_EQ(Format(-1.23456e300, UNIT_FREQUENCY), "-1.23456e+294 MHz");
    // Only the length is compared: -DBL_MAX in MHz is -1.79769e+302, which with its unit is 17
    // characters.
    EXPECT_EQ(Format(-DBL_MAX, UNIT_FREQUENCY).size(), std::string("-1.79769e+302 MHz").size());
}

struct ParseCase {
    const char* text;
    int kind;
    double value;
};

// "7 ns ms" is scaled by ns because ns comes first. "5 MS" and "5 mv" match no marker and stay
// unscaled. "V 5" gives 0 because no number leads. "1.5e" and "2e+" read only their mantissa, and
// kind 42 ignores "us".
TEST(ParseUnitValue, FindsTheFirstMarkerOfItsKindAnywhereCaseSensitively)
{
    const ParseCase cases[] = {
        {"10 ms", UNIT_TIME, 0.01},
        {"10ms", UNIT_TIME, 0.01},
        {"5 msec", UNIT_TIME, 0.005},
        {"20 us", UNIT_TIME, 2e-5},
        {"3", UNIT_TIME, 3.0},
        {"ms", UNIT_TIME, 0.0},
        {"5 MS", UNIT_TIME, 5.0},
        {"5 mv", UNIT_VOLTAGE, 5.0},
        {"1e-3", UNIT_VOLTAGE, 0.001},
        {"250 mV", UNIT_VOLTAGE, 0.25},
        {"500 uV", UNIT_VOLTAGE, 0.0005},
        {"7 ns ms", UNIT_TIME, 7e-9},
        {"2.5 MHz", UNIT_FREQUENCY, 2.5e6},
        {"3 kHz", UNIT_FREQUENCY, 3000.0},
        {"50 Hz", UNIT_FREQUENCY, 50.0},
        {"  \t-4 V", UNIT_VOLTAGE, -4.0},
        {"+.5e1s", UNIT_TIME, 5.0},
        {"1.5e", 9, 1.5},
        {"2e+", UNIT_TIME, 2.0},
        {"", UNIT_TIME, 0.0},
        {"V 5", UNIT_VOLTAGE, 0.0},
        {".", UNIT_VOLTAGE, 0.0},
        {"5 us", 42, 5.0},
    };
    for (const ParseCase& c : cases) {
        EXPECT_DOUBLE_EQ(ParseUnitValue(c.text, c.kind), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseUnitValue, OnlyDecimalNumbersCount)
{
    // strtod would read these as infinities, NaN and hexadecimal floats.
    for (const char* text : {"inf", "-INF V", "nan", "NaN(1)", "0x10", "0x1p3 ms", "infinity"}) {
        // For "-INF V" the sign is read but no digit follows, so nothing counts as a number.
        const double v = ParseUnitValue(text, UNIT_VOLTAGE);
        EXPECT_EQ(v, 0.0) << text;
    }
    EXPECT_EQ(ParseLeadingDouble("0x10"), 0.0); // the 0 before the x is the number
}

TEST(ParseUnitValue, OutOfRangeNumbersSaturateAtTheLargestFiniteDouble)
{
    EXPECT_EQ(ParseLeadingDouble("1e400"), DBL_MAX);
    EXPECT_EQ(ParseLeadingDouble("-1e400"), -DBL_MAX);
    EXPECT_EQ(ParseLeadingDouble("123456789e99999999999999999999"), DBL_MAX);
    // Mantissa 1e-9 times 1e320 is 1e311, which is past DBL_MAX, so it clamps even though the
    // digits alone look small. Likewise 1000e-330 is 1e-327, which is below the smallest subnormal
    // and reads as 0.
    EXPECT_EQ(ParseLeadingDouble("0.000000001e320"), DBL_MAX);
    EXPECT_EQ(ParseLeadingDouble("1e-99999"), 0.0);
    EXPECT_EQ(ParseLeadingDouble("1000e-330"), 0.0);
    // The number clamps before the unit's factor, so 1e400 mV becomes DBL_MAX scaled by 1/1000,
    // not infinity.
    EXPECT_EQ(ParseUnitValue("1e400 mV", UNIT_VOLTAGE), DBL_MAX / 1000.0);
}

// Regression: "1e303 MHz" multiplied a finite number past the largest double and read as
// infinity, which the panel would then send to the instrument.
TEST(ParseUnitValue, SaturatesAfterTheUnitsFactorForEveryKind)
{
    // Both clamps show here. "1e400 ns" clamps first and then scales to DBL_MAX * 1e-9. "1e303
    // MHz" is finite as read but reaches 1e309 after the factor, so it clamps afterwards to
    // DBL_MAX.
    const struct {
        const char* text;
        int kind;
        double expected;
    } cases[] = {
        {"1e303 MHz", UNIT_FREQUENCY, DBL_MAX},   {"-1e303 MHz", UNIT_FREQUENCY, -DBL_MAX},
        {"1.7e308 kHz", UNIT_FREQUENCY, DBL_MAX}, {"1e400 kHz", UNIT_FREQUENCY, DBL_MAX},
        {"1e400 ns", UNIT_TIME, DBL_MAX * 1e-9},  {"-1e400 ms", UNIT_TIME, -DBL_MAX * 0.001},
        {"1e400 s", UNIT_TIME, DBL_MAX},          {"1e400 uV", UNIT_VOLTAGE, DBL_MAX / 1e6},
        {"-1e400 V", UNIT_VOLTAGE, -DBL_MAX},     {"1e400", 7, DBL_MAX},
    };
    for (const auto& c : cases) {
        const double v = ParseUnitValue(c.text, c.kind);
        EXPECT_TRUE(std::isfinite(v)) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }
}

TEST(ParseUnitValue, FormattedTextsReadBackWithinSixDigits)
{
    for (int kind : {UNIT_TIME, UNIT_FREQUENCY, UNIT_VOLTAGE}) {
        for (double v : {5e-8, 1e-6, 3.3e-5, 0.01, 0.125, 1.0, 2.5, 256.0, 1234.5678, 7.5e6}) {
            const std::string text = Format(v, kind);
            // "%g" keeps six significant digits, hence the relative tolerance. For example,
            // 1234.5678 Hz formats as "1.23457 kHz" and reads back as 1234.57: an error of 0.0022
            // against an allowed 0.0062.
            EXPECT_NEAR(ParseUnitValue(text.c_str(), kind), v, v * 5e-6) << text;
        }
    }
}

// Reading stops at the first non-digit (so "12.9" gives 12). A lone sign or no digits gives 0, and
// anything beyond int32 clamps to its limit.
TEST(ParseLeadingInt, ReadsTheLeadingDecimalIntegerAndSaturates)
{
    EXPECT_EQ(ParseLeadingInt("1000"), 1000);
    EXPECT_EQ(ParseLeadingInt("  -12abc"), -12);
    EXPECT_EQ(ParseLeadingInt("+7"), 7);
    EXPECT_EQ(ParseLeadingInt("50000"), 50000);
    EXPECT_EQ(ParseLeadingInt("12.9"), 12);
    EXPECT_EQ(ParseLeadingInt("abc"), 0);
    EXPECT_EQ(ParseLeadingInt(""), 0);
    EXPECT_EQ(ParseLeadingInt("-"), 0);
    EXPECT_EQ(ParseLeadingInt("2147483647"), 2147483647);
    EXPECT_EQ(ParseLeadingInt("2147483648"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ParseLeadingInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ParseLeadingInt("-99999999999999999999999"),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ParseLeadingInt("99999999999999999999999"), std::numeric_limits<std::int32_t>::max());
}

// A locale whose decimal separator is a comma must not change the panel's texts.
class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setlocale returns static storage that the next call may overwrite, so the name is copied
        // into a string before switching.
        m_saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, DecimalCommaLocaleName()), nullptr)
            << DecimalCommaLocaleName() << ": scripts/setup generates it on Linux";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%g", 2.5);
        // This makes sure the locale really formats with a comma; otherwise the tests below would
        // pass without checking anything.
        ASSERT_STREQ(probe, "2,5") << "the locale should really use a decimal comma";
    }
    // The saved locale is restored so that later tests in the same process run as before.
    void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

TEST_F(DecimalCommaLocale, TextsKeepTheDecimalPoint)
{
    EXPECT_EQ(Format(2.5, UNIT_TIME), "2.5 s");
    EXPECT_EQ(Format(0.0025, UNIT_VOLTAGE), "2.5 mV");
    // Kind 9 is unknown, so the text is a bare "%g", and it must still use a point.
    EXPECT_EQ(Format(1.5e-300, 9), "1.5e-300");
    EXPECT_DOUBLE_EQ(ParseUnitValue("2.5 ms", UNIT_TIME), 0.0025);
    EXPECT_DOUBLE_EQ(ParseUnitValue("2,5 ms", UNIT_TIME), 0.002); // the comma ends the number
    // The point is not taken as a thousands separator here: "1.000" reads as 1.
    EXPECT_EQ(ParseLeadingInt("1.000"), 1);
}

} // namespace

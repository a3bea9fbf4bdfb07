#include "capture_options.h"

#include "panel/units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(std::vector<const char*> args, CCaptureOptions& o, std::string& error)
{
    args.insert(args.begin(), "mtq2718-capture");
    return ParseCaptureOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(CaptureOptions, DefaultsAreBothChannelsOneReadingToStandardOutput)
{
    CCaptureOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_FALSE(o.resource);
    EXPECT_FALSE(o.count || o.period || o.range1 || o.range2) << "the instrument's own settings";
    EXPECT_TRUE(o.ch1 && o.ch2);
    EXPECT_EQ(o.readings, 1);
    EXPECT_EQ(o.interval, 0.0);
    EXPECT_EQ(o.output, "-");
    EXPECT_FALSE(o.allowEmulated || o.noIdentification || o.reset || o.help || o.version);
}

TEST(CaptureOptions, EveryOptionInEachOfItsSpellings)
{
    CCaptureOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"-a", "TCPIP0::my-router::5025::SOCKET", "-n", "-r", "--count", "200",
                       "--period=3 us", "--range1", "500 mV", "--range2", "8V", "--channels", "2",
                       "--readings=5", "--interval", "0.5 s", "-o", "out.csv", "--allow-emulated"},
                      o, error))
        << error;
    EXPECT_EQ(o.resource, "TCPIP0::my-router::5025::SOCKET");
    EXPECT_TRUE(o.noIdentification && o.reset && o.allowEmulated);
    EXPECT_EQ(o.count, 200);
    EXPECT_EQ(o.period, "3 us") << "kept as text: the panel's own parsing reads it";
    EXPECT_EQ(o.range1, "500 mV");
    EXPECT_EQ(o.range2, "8V");
    EXPECT_FALSE(o.ch1);
    EXPECT_TRUE(o.ch2);
    EXPECT_EQ(o.readings, 5);
    EXPECT_DOUBLE_EQ(o.interval, 0.5);
    EXPECT_EQ(o.output, "out.csv");

    ASSERT_TRUE(Parse({"--measure", "m.csv", "--gate", "-0.5e-3, 2e-3"}, o, error)) << error;
    EXPECT_EQ(o.measure, "m.csv");
    EXPECT_EQ(o.gate, std::make_pair(-0.5e-3, 2e-3));
    EXPECT_FALSE(o.outputGiven) << "no -o: only the measurements are written";

    ASSERT_TRUE(Parse({"-aVXI0::24::INSTR", "-o-", "--channels", "1,2"}, o, error));
    EXPECT_EQ(o.resource, "VXI0::24::INSTR");
    EXPECT_EQ(o.output, "-");
    EXPECT_TRUE(o.ch1 && o.ch2);
}

TEST(CaptureOptions, HelpAndVersionEndTheParsing)
{
    CCaptureOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--count", "5", "--help", "--bogus"}, o, error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(Parse({"--version"}, o, error));
    EXPECT_TRUE(o.version);
    ASSERT_TRUE(Parse({"-n", "-h", "--bogus"}, o, error)) << "-h is --help";
    EXPECT_TRUE(o.help);
}

struct BadCase {
    std::vector<const char*> args;
    const char* error;
};

TEST(CaptureOptions, BadArgumentsSayWhatIsWrong)
{
    const BadCase cases[] = {
        {{"--bogus"}, "unknown argument \"--bogus\""},
        {{"extra"}, "unknown argument \"extra\""},
        {{"--count"}, "--count needs a value"},
        {{"--count", "0"}, "--count must be a whole number from 1 to 20000, not \"0\""},
        {{"--count", "20001"}, "--count must be a whole number from 1 to 20000, not \"20001\""},
        {{"--count", "12x"}, "--count must be a whole number from 1 to 20000, not \"12x\""},
        {{"--period", "fast"},
         "--period must be a time such as \"10 us\" or \"1 s\", not \"fast\""},
        {{"--period", "10 US"},
         "--period must be a time such as \"10 us\" or \"1 s\", not \"10 US\""},
        {{"--interval", "-1 s"},
         "--interval must be a time such as \"10 us\" or \"1 s\", not \"-1 s\""},
        {{"--range1", "10 kV"},
         "--range1 must be a voltage such as \"8 V\" or \"500 mV\", not \"10 kV\""},
        {{"--range2=", "8 V"},
         "--range2 must be a voltage such as \"8 V\" or \"500 mV\", not \"\""},
        {{"--channels", "3"}, "--channels must be 1, 2 or 1,2, not \"3\""},
        {{"--channels", "1,2,1"}, "--channels must be 1, 2 or 1,2, not \"1,2,1\""},
        {{"--readings", "0"}, "--readings must be a whole number from 1 to 1000000, not \"0\""},
        {{"-a", "VXI0::24 ::INSTR"}, "-a needs a resource name without spaces"},
        {{"-a", ""}, "-a needs a resource name without spaces"},
        {{"-o", ""}, "-o needs a file name, or - for standard output"},
        {{"--measure", "-", "--gate", "2e-3"},
         "--gate must be START,END in seconds with START "
         "before END, such as 0.001,0.002, not \"2e-3\""},
        {{"--measure", "-", "--gate", "2,1"},
         "--gate must be START,END in seconds with START "
         "before END, such as 0.001,0.002, not \"2,1\""},
        {{"--measure", "-", "--gate", "1 ms,2 ms"},
         "--gate must be START,END in seconds with START before END, such as 0.001,0.002, not "
         "\"1 ms,2 ms\""},
        {{"--gate", "0,1"}, "--gate needs --measure"},
        {{"--measure", "-", "-o", "-"}, "--measure and -o cannot both write to standard output"},
    };
    for (const BadCase& c : cases) {
        CCaptureOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CaptureOptions, UnitTextsAreThePanelsWithNothingElseAfterThem)
{
    struct Case {
        const char* text;
        int kind;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"10 us", UNIT_TIME, true, 1e-5},     {" 3us ", UNIT_TIME, true, 3e-6},
        {"2E-3", UNIT_TIME, true, 2e-3},      {"1 s", UNIT_TIME, true, 1.0},
        {"50 ns", UNIT_TIME, true, 5e-8},     {"10 ms", UNIT_TIME, true, 0.01},
        {"us", UNIT_TIME, false, 0},          {"10 us later", UNIT_TIME, false, 0},
        {"10 V", UNIT_TIME, false, 0},        {"8 V", UNIT_VOLTAGE, true, 8.0},
        {"250 mV", UNIT_VOLTAGE, true, 0.25}, {"-1", UNIT_VOLTAGE, true, -1.0},
        {"8 v", UNIT_VOLTAGE, false, 0},      {"", UNIT_VOLTAGE, false, 0},
    };
    for (const Case& c : cases) {
        double v = -42.0;
        EXPECT_EQ(ParseUnitText(c.text, c.kind, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace

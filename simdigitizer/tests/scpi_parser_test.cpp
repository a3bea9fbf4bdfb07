// The SCPI parser: header forms, the path rule, parameters, message structure, common
// commands and the error each malformed unit queues.
#include "test_support.h"

#include "q2718_commands.h"
#include "scpi_parser.h"

namespace simdig::test {
namespace {

class ScpiParserTest : public ::testing::Test {
protected:
    Digitizer d{QuietConfig()};
};

TEST_F(ScpiParserTest, HeadersInLongShortAndAnyCaseWithOptionalNodes)
{
    struct Case {
        const char* set;
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"SAMPLE:COUNT 20", "SAMP:COUN?", "20,0"},
        {"samp:coun 21", "sample:count?", "21,0"},
        {"SaMpLe:TiMeR 1E-6", "SAMP:TIM?", "1.000000E-06"},
        {"SENSE2:VOLTAGE:DC:RANGE:UPPER 4", "SENS2:VOLT:RANG?", "4.000000E+00"},
        {"VOLT:RANG 16", "SENSe1:VOLTage:DC:RANGe:UPPer?",
         "1.600000E+01"}, // SENSe optional, suffix 1
        {"SENS:VOLT:RANG:UPP 32", "SENS1:VOLT:RANG?", "3.200000E+01"},
    };
    for (const Case& c : cases) {
        d.Write(std::string(c.set) + "\n", false);
        EXPECT_EQ(AskText(d, c.query), c.expected) << c.set;
    }
    EXPECT_EQ(AskText(d, "SENS2:VOLT:RANG?"), "4.000000E+00"); // channels stay apart
    EXPECT_TRUE(DrainErrors(d).empty());
}

TEST_F(ScpiParserTest, HalfwayAbbreviationsAreNotHeaders)
{
    for (const char* bad : {"SAMPL:COUN?", "SAMP:COUNTS?", "SA:COUN?", "SYST:ERRO?"}) {
        EXPECT_FALSE(Ask(d, bad)) << bad;
        EXPECT_EQ(DrainErrors(d), std::vector<int>{-113}) << bad;
    }
}

TEST_F(ScpiParserTest, SeveralUnitsAnswerInOneResponseInOrder)
{
    EXPECT_EQ(AskText(d, "SAMP:COUN 5,1;:SAMP:COUN?;:SAMP:TIM 2E-6;:SAMP:TIM?;*OPC?"),
              "5,1;2.000000E-06;1");
    // The path rule: a relative header continues from the previous unit's path.
    EXPECT_EQ(AskText(d, "SAMP:COUN 7;TIM 5E-6;COUN?;TIM?"), "7,1;5.000000E-06");
    // A header not found on the path is looked up from the root.
    EXPECT_EQ(AskText(d, "SAMP:COUN 8;*IDN?;INIT;SYST:ERR?"),
              "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00;0,\"No error\"");
    // Empty units and "\r\n" are harmless.
    EXPECT_EQ(AskText(d, "*OPC?;;*OPC?;\r"), "1;1");
}

TEST_F(ScpiParserTest, MinMaxDefAndSuffixedNumbers)
{
    struct Case {
        const char* set;
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"SAMP:TIM MIN", "SAMP:TIM?", "5.000000E-08"},
        {"SAMP:TIM MAXIMUM", "SAMP:TIM?", "1.000000E+01"},
        {"SAMP:TIM def", "SAMP:TIM?", "1.000000E-05"},
        {"SAMP:TIM 20 US", "SAMP:TIM?", "2.000000E-05"},
        {"SAMP:TIM 5ms", "SAMP:TIM?", "5.000000E-03"},
        {"SAMP:TIM 100NS", "SAMP:TIM?", "1.000000E-07"},
        {"SAMP:TIM 2S", "SAMP:TIM?", "2.000000E+00"},
        {"SAMP:TIM .5", "SAMP:TIM?", "5.000000E-01"},
        {"SAMP:TIM +1e-3", "SAMP:TIM?", "1.000000E-03"},
        {"VOLT:RANG 500MV", "VOLT:RANG?", "5.000000E-01"},
        {"VOLT:RANG 0.002KV", "VOLT:RANG?", "2.000000E+00"},
        {"VOLT:RANG MAX", "VOLT:RANG?", "2.560000E+02"},
        {"SAMP:COUN MAX", "SAMP:COUN?", "262144,0"},
        {"SAMP:COUN MIN", "SAMP:COUN?", "1,0"},
        {"SAMP:COUN 100,MAX", "SAMP:COUN?", "100,99"},
        {"SAMP:COUN DEF,DEF", "SAMP:COUN?", "1000,0"},
        {"SAMP:COUN 1.2E2", "SAMP:COUN?", "120,0"},
    };
    for (const Case& c : cases) {
        d.Write(std::string(c.set) + "\n", false);
        EXPECT_EQ(AskText(d, c.query), c.expected) << c.set;
    }
    EXPECT_TRUE(DrainErrors(d).empty());
    EXPECT_EQ(AskText(d, "SAMP:TIM? MIN;TIM? MAX;:VOLT:RANG? MIN;:SAMP:COUN? MAX"),
              "5.000000E-08;1.000000E+01;2.500000E-01;262144");
}

TEST_F(ScpiParserTest, EachMalformedUnitQueuesItsErrorAndKeepsTheSetting)
{
    struct Case {
        const char* message;
        int error;
    };
    const Case cases[] = {
        {"FOO", -113},             // no such header
        {"SAMP:COUN", -109},       // missing parameter
        {"SAMP:COUN 5,1,2", -108}, // one parameter too many
        {"*RST 1", -108},
        {"INIT?", -113},          // a command has no query form
        {"FETC1", -113},          // ... and a query no command form
        {"SAMP:COUN 5 MS", -138}, // a count takes no unit
        {"SAMP:TIM 5 MV", -131},  // wrong unit
        {"SAMP:TIM 5 QS", -131},  // unknown multiplier
        {"SAMP:TIM FAST", -224},  // not MIN/MAX/DEF
        {"SAMP:TIM \"1\"", -104}, // a string where a number belongs
        {"SAMP:TIM 1.2.3", -121},
        {"SAMP:TIM -", -121},
        {"SAMP:TIM 1 2", -102}, // a missing comma
        {"SAMP:TIM 1,", -102},  // an empty parameter
        {"SAMP$TIM 1", -102},   // a character no header has
        {"SAMP::TIM 1", -102},
        {"SAMP:TIM \"1", -102},      // an unbalanced quote
        {"SENS3:VOLT:RANG 4", -114}, // only channels 1 and 2
        {"FETC0?", -114},
        {"SAMP1:COUN 5", -113},        // a suffix where none belongs
        {"SAMPLINGCOUNTER:X 1", -112}, // a mnemonic over 12 characters
        {"SAMP:TIM 1e999", -222},
        {"SAMP:TIM? 5", -108}, // a query takes only MIN/MAX/DEF
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Ask(d, c.message)) << c.message;
        EXPECT_EQ(DrainErrors(d), std::vector<int>{c.error}) << c.message;
    }
    EXPECT_EQ(AskText(d, "SAMP:COUN?;TIM?"), "1000,0;1.000000E-05");
}

TEST_F(ScpiParserTest, CommandErrorAbandonsTheRestButExecutionErrorDoesNot)
{
    EXPECT_FALSE(Ask(d, "SAMP:COUN 10;BOGUS;SAMP:COUN 20;*IDN?"));
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "10,0");
    EXPECT_EQ(AskText(d, "SAMP:COUN 0;:SAMP:COUN 30;:SAMP:COUN?"), "30,0");
    EXPECT_EQ(DrainErrors(d), (std::vector<int>{-113, -222}));
}

TEST_F(ScpiParserTest, CommonCommands)
{
    EXPECT_EQ(AskText(d, "*IDN?"), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00");
    EXPECT_EQ(AskText(d, "*idn?"), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00");
    EXPECT_EQ(AskText(d, "*TST?"), "0");
    EXPECT_EQ(AskText(d, "*OPC?"), "1");
    EXPECT_EQ(AskText(d, "SYST:VERS?"), "1999.0");

    // *RST: settings back to their defaults; the error queue stays.
    d.Write("SAMP:COUN 5,2;:SAMP:TIM 1;:SENS1:VOLT:RANG 1;:SENS2:VOLT:RANG 2;:FOO\n", false);
    d.Write("*RST\n", false);
    EXPECT_EQ(AskText(d, "SAMP:COUN?;TIM?;:SENS1:VOLT:RANG?;:SENS2:VOLT:RANG?"),
              "1000,0;1.000000E-05;8.000000E+00;8.000000E+00");
    EXPECT_EQ(AskText(d, "SYST:ERR:COUN?"), "1");

    // The event status register: class bits, read-and-clear, enable mask, status byte.
    d.Write("SAMP:COUN 0\n", false);      // -222: execution error, bit 4; the -113: command, bit 5
    EXPECT_EQ(AskText(d, "*STB?"), "68"); // error queue not empty (4) + summary (64)
    d.Write("*ESE 48\n", false);
    EXPECT_EQ(AskText(d, "*ESE?"), "48");
    EXPECT_EQ(AskText(d, "*STB?"), "100"); // + enabled standard event (32)
    EXPECT_EQ(AskText(d, "*ESR?"), "48");
    EXPECT_EQ(AskText(d, "*ESR?"), "0");
    d.Write("*OPC\n", false);
    EXPECT_EQ(AskText(d, "*ESR?"), "1");

    // *CLS empties the queue and the event register.
    d.Write("FOO;*CLS\n", false); // FOO abandons the message: *CLS never ran
    d.Write("*CLS\n", false);
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(AskText(d, "*ESR?;*STB?"), "0;0");
    EXPECT_FALSE(Ask(d, "*ESE 256"));
    EXPECT_EQ(DrainErrors(d), std::vector<int>{-222});
}

// Every row of the command table answers to its own long form (every optional node given,
// suffix 1 spelled out) and its own short form (only the nodes that must be there), and to
// no other row: a row shadowed by an earlier one could never run.
TEST(CommandTable, EveryCommandsLongAndShortFormsMatchItsOwnRow)
{
    for (const HeaderEntry& row : Q2718Commands()) {
        std::string longForm, shortForm;
        bool optional = false;
        std::string node;
        const auto endNode = [&] {
            if (node.empty()) return;
            const bool suffix = node.back() == '#';
            if (suffix) node.pop_back();
            longForm += (longForm.empty() ? "" : ":") + node + (suffix ? "1" : "");
            if (!optional) {
                std::string capitals;
                for (char ch : node)
                    if (!std::islower(static_cast<unsigned char>(ch))) capitals += ch;
                shortForm += (shortForm.empty() ? "" : ":") + capitals;
            }
            node.clear();
        };
        for (char ch : row.pattern) {
            if (ch == '[' || ch == ']' || ch == ':') {
                endNode();
                if (ch != ':') optional = ch == '[';
            } else {
                node += ch;
            }
        }
        endNode();
        for (std::string form : {longForm, shortForm}) {
            if (row.query) form += '?';
            const auto match = MatchHeader(form);
            ASSERT_TRUE(match) << form;
            EXPECT_EQ(match->entry, &row) << form << " matched " << match->entry->pattern;
            EXPECT_EQ(match->suffix, 1) << form;
        }
    }
}

} // namespace
} // namespace simdig::test

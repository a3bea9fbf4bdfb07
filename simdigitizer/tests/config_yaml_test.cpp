// Reading a digitizer description from YAML: every key, and errors with their lines.
#include <gtest/gtest.h>

#include "simdigitizer/config_yaml.h"

namespace simdig {
namespace {

// Channel 1 is given in flow style, while channel 2 names only its shape, so channel 2's other
// fields must keep their built-in values. A preloaded error or a header error given as a bare code
// takes its standard text.
TEST(ConfigYamlTest, EveryKeyIsRead)
{
    const Config cfg = ConfigFromYaml(YAML::Load(R"(
serial: SN123
firmware: A.02.00
instant: true
verbose: yes
channel1: {shape: triangle, frequency: 50, amplitude: 1.5, offset: -0.5, noise: 0.1, seed: 99}
channel2:
  shape: noise
faults:
  self_test_fails: true
  preloaded_errors:
    - -222
    - {code: 105, text: "Fan failure"}
  silent_queries: ["*IDN?", "fetc2?"]
  headers:
    "SAMP:TIM?": {answer_delay_ms: 250}
    "samp:tim": {error: -222}
    "*TST?": {answer_delay_ms: 0, error: {code: 105, text: "Fan failure"}}
)"));
    EXPECT_EQ(cfg.serial, "SN123");
    EXPECT_EQ(cfg.firmware, "A.02.00");
    EXPECT_TRUE(cfg.instant);
    EXPECT_TRUE(cfg.verbose);
    EXPECT_EQ(cfg.input[0].shape, Waveform::Triangle);
    EXPECT_EQ(cfg.input[0].frequency, 50.0);
    EXPECT_EQ(cfg.input[0].amplitude, 1.5);
    EXPECT_EQ(cfg.input[0].offset, -0.5);
    EXPECT_EQ(cfg.input[0].noise, 0.1);
    EXPECT_EQ(cfg.input[0].seed, 99u);
    EXPECT_EQ(cfg.input[1].shape, Waveform::Noise);
    EXPECT_EQ(cfg.input[1].frequency, DefaultConfig().input[1].frequency); // the rest kept
    EXPECT_TRUE(cfg.faults.selfTestFails);
    // There are two entries, one a bare code and one a mapping with both code and text.
    ASSERT_EQ(cfg.faults.preloadedErrors.size(), 2u);
    EXPECT_EQ(cfg.faults.preloadedErrors[0],
              (std::pair<int, std::string>{-222, "Data out of range"}));
    EXPECT_EQ(cfg.faults.preloadedErrors[1], (std::pair<int, std::string>{105, "Fan failure"}));
    EXPECT_EQ(cfg.faults.silentQueries, (std::vector<std::string>{"*IDN?", "fetc2?"}));
    // Header faults keep their order and spelling from the YAML. The query form and the set form
    // of SAMP:TIM are separate entries, not a duplicate.
    ASSERT_EQ(cfg.faults.headers.size(), 3u);
    EXPECT_EQ(cfg.faults.headers[0].header, "SAMP:TIM?");
    EXPECT_EQ(cfg.faults.headers[0].answerDelay, std::chrono::milliseconds(250));
    // A delay given alone leaves the error empty.
    EXPECT_FALSE(cfg.faults.headers[0].error);
    EXPECT_EQ(cfg.faults.headers[1].header, "samp:tim"); // the set form: another header
    EXPECT_EQ(cfg.faults.headers[1].error,
              (std::pair<int, std::string>{-222, "Data out of range"}));
    EXPECT_EQ(cfg.faults.headers[2].error, (std::pair<int, std::string>{105, "Fan failure"}));
}

TEST(ConfigYamlTest, EmptyDescriptionGivesTheBuiltInDigitizer)
{
    const Config def = DefaultConfig();
    // Empty text loads as a null node and "{}" as an empty mapping, and both must give the
    // built-in description.
    for (const char* text : {"", "{}"}) {
        const Config cfg = ConfigFromYaml(YAML::Load(text));
        EXPECT_EQ(cfg.serial, def.serial);
        EXPECT_FALSE(cfg.instant);
        EXPECT_EQ(cfg.input[0].shape, Waveform::Sine);
        EXPECT_EQ(cfg.input[0].frequency, 1000.0);
        EXPECT_EQ(cfg.input[0].amplitude, 5.0);
        EXPECT_EQ(cfg.input[1].shape, Waveform::Square);
        EXPECT_EQ(cfg.input[1].frequency, 2500.0);
        EXPECT_EQ(cfg.input[1].amplitude, 2.0);
        EXPECT_GT(cfg.input[1].noise, 0.0);
    }
}

// Keys named in the second argument are ignored. Without that argument, "slot" is an unknown key
// and the whole description is refused.
TEST(ConfigYamlTest, CallerKeysCanBeSkipped)
{
    const YAML::Node node = YAML::Load("slot: 3\ninterface: VXI\nserial: X1\n");
    EXPECT_THROW(ConfigFromYaml(node), ConfigError);
    EXPECT_EQ(ConfigFromYaml(node, {"slot", "interface"}).serial, "X1");
}

TEST(ConfigYamlTest, BadKeysAndValuesNameTheirLine)
{
    struct Case {
        const char* yaml;
        int line;
        const char* mentions;
    };
    const Case cases[] = {
        {"serial: A\nserail: B\n", 2, "unknown key 'serail'"},
        {"channel1:\n  shape: sawtooth\n", 2, "sawtooth"},
        {"channel1:\n  frequency: fast\n", 2, "must be a number"},
        {"channel2:\n  amplitude: -1\n", 2, "must not be negative"},
        {"channel2:\n  noise: .inf\n", 2, "finite"},
        {"channel1:\n  seed: -3\n", 2, "between 0 and"},
        {"channel1:\n  seed: 1.5\n", 2, "whole number"},
        {"channel1: 5\n", 1, "mapping"},
        {"instant: maybe\n", 1, "true or false"},
        {"serial: \"A,B\"\n", 1, "','"},
        {"serial: [1, 2]\n", 1, "single value"},
        {"faults:\n  silent_queries: [\"*IDN?\", \"*RST\"]\n", 2, "not a query"},
        {"faults:\n  preloaded_errors:\n    - 0\n", 3, "cannot be 0"},
        {"faults:\n  preloaded_errors:\n    - 1234\n", 3, "no standard text"},
        {"faults:\n  preloaded_errors:\n    - {text: x}\n", 3, "needs a 'code'"},
        {"faults:\n  preloaded_errors: -222\n", 2, "must be a list"},
        {"faults:\n  self_test: true\n", 2, "unknown key 'self_test'"},
        {"faults:\n  headers: [INIT]\n", 2, "must map headers"},
        {"faults:\n  headers:\n    \"FOO?\": {error: -222}\n", 3, "not a command"},
        {"faults:\n  headers:\n    INIT: {answer_delay_ms: 5}\n", 3, "no query"},
        {"faults:\n  headers:\n    \"*IDN?\": {answer_delay_ms: -5}\n", 3, "between 0 and"},
        {"faults:\n  headers:\n    \"*IDN?\": {late: 5}\n", 3, "unknown key 'late'"},
        {"faults:\n  headers:\n    INIT: {error: 0}\n", 3, "cannot be 0"},
        {"faults:\n  headers:\n    \"FETC?\": {}\n    \"fetch1?\": {}\n", 4,
         "given twice (as FETC1?)"},
        {"- a\n- b\n", 1, "mapping"},
    };
    // A description that loads without throwing fails its case. Each ConfigError that is thrown
    // must carry the line as a field, the expected words in its message, and "line N" in what().
    for (const Case& c : cases) {
        try {
            ConfigFromYaml(YAML::Load(c.yaml));
            ADD_FAILURE() << "accepted: " << c.yaml;
        } catch (const ConfigError& e) {
            EXPECT_EQ(e.line, c.line) << c.yaml << " -> " << e.what();
            EXPECT_NE(e.message.find(c.mentions), std::string::npos)
                << c.yaml << " -> " << e.what();
            EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line)),
                      std::string::npos);
        }
    }
}

} // namespace
} // namespace simdig

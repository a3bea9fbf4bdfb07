// The configuration file: every example gives the behaviour it is written for, and a bad
// file fails the resource manager with one line naming the file, the line and the problem.
#include <dirent.h>

#include <chrono>
#include <functional>
#include <set>

#include "test_support.h"

namespace simvisa_test {
namespace {

const std::string kIdentification = "MARVOLD-TESSIAN,Q2718";

std::string Query(ViSession s, const std::string& q, ViStatus* status)
{
    const ViStatus written = WriteText(s, q);
    if (written < VI_SUCCESS) {
        *status = written;
        return "";
    }
    return ReadOnce(s, 100, status);
}

// The identification the panel makes of every resource "?*INSTR" finds: GPIB ones must answer
// *IDN? with the identification text, VXI and GPIB-VXI ones must have manufacturer 3870 and
// model code 689; any other status than VI_SUCCESS on the way (warnings too) skips a resource.
std::vector<std::string> QualifyingNames(ViSession rm)
{
    std::vector<std::string> qualifying;
    for (const std::string& name : FindAll(rm, "?*INSTR")) {
        Instr instr(rm, name);
        if (instr.status != VI_SUCCESS) continue;
        ViUInt16 type = 0;
        if (GetAttr16(instr.session, VI_ATTR_INTF_TYPE, type) != VI_SUCCESS) continue;
        bool qualifies = false;
        if (type == VI_INTF_GPIB) {
            Lib().SetAttribute(instr.session, VI_ATTR_TMO_VALUE, 200); // keep the test short
            ViStatus status = VI_SUCCESS;
            const std::string reply = Query(instr.session, "*IDN?", &status);
            qualifies = status >= VI_SUCCESS && reply.compare(0, 21, kIdentification) == 0;
        } else if (type == VI_INTF_VXI || type == VI_INTF_GPIB_VXI) {
            ViUInt16 manf = 0, model = 0;
            qualifies = GetAttr16(instr.session, VI_ATTR_MANF_ID, manf) == VI_SUCCESS &&
                        GetAttr16(instr.session, VI_ATTR_MODEL_CODE, model) == VI_SUCCESS &&
                        manf == 3870 && model == 689;
        }
        if (qualifies) qualifying.push_back(name);
    }
    return qualifying;
}

ViStatus SlotOf(ViSession rm, const std::string& name, ViUInt16& slot)
{
    Instr instr(rm, name);
    if (instr.status < VI_SUCCESS) return instr.status;
    return GetAttr16(instr.session, VI_ATTR_SLOT, slot);
}

struct ExampleCase {
    const char* file;
    ViStatus rmStatus;
    ViStatus findStatus; // of "?*INSTR"
    std::vector<std::string> qualifying;
    std::function<void(ViSession rm)> more; // what else the example is for
};

const std::vector<ExampleCase>& Examples()
{
    static const std::vector<ExampleCase> cases = {
        {"default.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR"},
         [](ViSession rm) {
             ViUInt16 slot = 0;
             EXPECT_EQ(SlotOf(rm, "VXI0::24::INSTR", slot), VI_SUCCESS);
             EXPECT_EQ(slot, 3);
         }},
        {"rm_fails.yaml", VI_ERROR_SYSTEM_ERROR, VI_SUCCESS, {}, nullptr},
        {"find_fails.yaml", VI_SUCCESS, VI_ERROR_SYSTEM_ERROR, {}, nullptr},
        {"no_resources.yaml", VI_SUCCESS, VI_ERROR_RSRC_NFOUND, {}, nullptr},
        {"none_qualify.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {},
         [](ViSession rm) {
             EXPECT_EQ(FindAll(rm, "?*INSTR").size(), 4u);
             Instr meter(rm, "GPIB0::22::INSTR");
             ViStatus status = VI_SUCCESS;
             EXPECT_EQ(Query(meter.session, "*IDN?", &status), "OTHERCO,DMM7,0,1.0\n");
             Instr serial(rm, "ASRL1::INSTR");
             ViUInt16 type = 0;
             EXPECT_EQ(GetAttr16(serial.session, VI_ATTR_INTF_TYPE, type), VI_SUCCESS);
             EXPECT_EQ(type, VI_INTF_ASRL); // answers like a Q2718, but the search skips ASRL
         }},
        {"gpib_idn.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"GPIB0::9::INSTR"},
         [](ViSession rm) {
             Instr instr(rm, "GPIB0::9::INSTR");
             ViStatus status = VI_SUCCESS;
             EXPECT_EQ(Query(instr.session, "*IDN?", &status),
                       "MARVOLD-TESSIAN,Q2718,SIM00042,A.01.00\n");
             ViUInt16 slot = 0;
             EXPECT_LT(SlotOf(rm, "GPIB0::9::INSTR", slot), VI_SUCCESS); // GPIB has no slot
         }},
        {"gpib_lowercase.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {},
         [](ViSession rm) {
             Instr instr(rm, "GPIB0::9::INSTR");
             ViStatus status = VI_SUCCESS;
             EXPECT_EQ(Query(instr.session, "*IDN?", &status).substr(0, 21),
                       "marvold-tessian,q2718");
         }},
        {"gpib_short.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {},
         [](ViSession rm) {
             Instr instr(rm, "GPIB0::9::INSTR");
             ViStatus status = VI_SUCCESS;
             EXPECT_EQ(Query(instr.session, "*IDN?", &status), "MARVOLD-TESSIAN,Q271\n");
         }},
        {"gpib_long_reply.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"GPIB0::4::INSTR"},
         [](ViSession rm) {
             ViStatus status = VI_SUCCESS;
             Instr writeFails(rm, "GPIB0::1::INSTR");
             Query(writeFails.session, "*IDN?", &status);
             EXPECT_EQ(status, VI_ERROR_IO);
             Instr readFails(rm, "GPIB0::2::INSTR");
             Query(readFails.session, "*IDN?", &status);
             EXPECT_EQ(status, VI_ERROR_IO);
             Instr silent(rm, "GPIB0::3::INSTR");
             Lib().SetAttribute(silent.session, VI_ATTR_TMO_VALUE, 50);
             Query(silent.session, "*IDN?", &status);
             EXPECT_EQ(status, VI_ERROR_TMO);
             Instr longReply(rm, "GPIB0::4::INSTR");
             EXPECT_EQ(Query(longReply.session, "*IDN?", &status).size(), 100u);
             EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
         }},
        {"vxi_wrong_model.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {},
         [](ViSession rm) {
             Instr instr(rm, "VXI0::24::INSTR");
             ViUInt16 manf = 0, model = 0;
             GetAttr16(instr.session, VI_ATTR_MANF_ID, manf);
             GetAttr16(instr.session, VI_ATTR_MODEL_CODE, model);
             EXPECT_EQ(manf, 3870);
             EXPECT_EQ(model, 690);
         }},
        {"attr_reads_fail.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {},
         [](ViSession rm) {
             ViUInt16 v = 0;
             Instr a(rm, "VXI0::24::INSTR"), b(rm, "VXI0::32::INSTR"), c(rm, "VXI0::48::INSTR");
             EXPECT_EQ(GetAttr16(a.session, VI_ATTR_INTF_TYPE, v), VI_ERROR_NSUP_ATTR);
             EXPECT_EQ(GetAttr16(b.session, VI_ATTR_MANF_ID, v), VI_ERROR_IO);
             EXPECT_EQ(GetAttr16(c.session, VI_ATTR_MODEL_CODE, v), VI_WARN_NSUP_ATTR_STATE);
             EXPECT_EQ(v, 689); // a warning still delivers the value
         }},
        {"open_warning.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {},
         [](ViSession rm) {
             Instr instr(rm, "VXI0::24::INSTR");
             EXPECT_EQ(instr.status, VI_SUCCESS_DEV_NPRESENT);
             EXPECT_NE(instr.session, static_cast<ViSession>(VI_NULL)); // opened, with a warning
         }},
        {"two_vxi.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"GPIB-VXI0::24::INSTR", "VXI0::24::INSTR"},
         [](ViSession rm) {
             ViUInt16 slot = 0;
             EXPECT_EQ(SlotOf(rm, "GPIB-VXI0::24::INSTR", slot), VI_SUCCESS);
             EXPECT_EQ(slot, 4);
         }},
        // The driver's own tests: healthy, failing and lying devices; the VXI ones identify
        // by their attributes, the one opening with a warning is skipped.
        {"driver_sessions.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR", "VXI0::25::INSTR", "VXI0::40::INSTR"},
         nullptr},
        {"gpib_and_vxi.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"GPIB0::9::INSTR", "VXI0::24::INSTR"},
         nullptr},
        {"slot_fails.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR"},
         [](ViSession rm) {
             ViUInt16 slot = 0;
             EXPECT_EQ(SlotOf(rm, "VXI0::24::INSTR", slot), VI_ERROR_NSUP_ATTR);
         }},
        {"slot_ffff.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR"},
         [](ViSession rm) {
             ViUInt16 slot = 0;
             EXPECT_EQ(SlotOf(rm, "VXI0::24::INSTR", slot), VI_SUCCESS);
             EXPECT_EQ(slot, 0xFFFF);
         }},
        {"init_fails.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR"},
         [](ViSession rm) {
             // The search opened it once; the slot read opens it again, the driver's fails.
             ViUInt16 slot = 0;
             EXPECT_EQ(SlotOf(rm, "VXI0::24::INSTR", slot), VI_SUCCESS);
             EXPECT_EQ(Instr(rm, "VXI0::24::INSTR").status, VI_ERROR_RSRC_BUSY);
             EXPECT_EQ(Instr(rm, "VXI0::24::INSTR").status, VI_ERROR_RSRC_BUSY); // and stays so
         }},
        {"fetch_timeout.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR"},
         [](ViSession rm) {
             Instr instr(rm, "VXI0::24::INSTR");
             Lib().SetAttribute(instr.session, VI_ATTR_TMO_VALUE, 50);
             ASSERT_EQ(WriteText(instr.session, "INIT"), VI_SUCCESS);
             ViStatus status = VI_SUCCESS;
             Query(instr.session, "FETC1?", &status);
             EXPECT_EQ(status, VI_ERROR_TMO);
         }},
        {"quiet.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR"},
         [](ViSession rm) {
             // Eight samples of the 2 V square on the 8 V range, all in its first half
             // period: without noise every code is 2 / 8 x 32767, rounded.
             Instr instr(rm, "VXI0::24::INSTR");
             ASSERT_EQ(WriteText(instr.session, "SAMP:COUN 8;:INIT"), VI_SUCCESS);
             ViStatus status = VI_SUCCESS;
             const std::string block = Query(instr.session, "FETC2?", &status);
             ASSERT_EQ(block.size(), 4u + 16u + 1u) << "#216, 16 bytes, line feed";
             for (std::size_t i = 4; i < 20; i += 2) {
                 EXPECT_EQ((static_cast<unsigned char>(block[i]) << 8) |
                               static_cast<unsigned char>(block[i + 1]),
                           8192);
             }
         }},
        {"pulses.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR"},
         [](ViSession rm) {
             // 10 us samples of 1 kHz squares of 2 V on the 8 V range (full height 8192).
             // Channel 1 is high for samples 1-24 and crosses zero at 0 and 25, its 10 us
             // ramps centred there; channel 2's 50 us ramp passes 40 % and 80 % on the way.
             Instr instr(rm, "VXI0::24::INSTR");
             ASSERT_EQ(WriteText(instr.session, "SAMP:COUN 100;:INIT"), VI_SUCCESS);
             auto codes = [&](const char* fetch) {
                 ViStatus status = WriteText(instr.session, fetch);
                 const std::string block = ReadOnce(instr.session, 300, &status);
                 std::vector<int> out;
                 for (std::size_t i = 5; i + 1 < block.size(); i += 2)
                     out.push_back(
                         static_cast<std::int16_t>((static_cast<unsigned char>(block[i]) << 8) |
                                                   static_cast<unsigned char>(block[i + 1])));
                 return out;
             };
             const std::vector<int> one = codes("FETC1?");
             ASSERT_EQ(one.size(), 100u);
             for (int k = 0; k < 100; ++k)
                 EXPECT_EQ(one[k], k == 0 || k == 25 ? 0 : k < 25 ? 8192 : -8192) << k;
             const std::vector<int> two = codes("FETC2?");
             ASSERT_EQ(two.size(), 100u);
             EXPECT_EQ((std::vector<int>(two.begin(), two.begin() + 4)),
                       (std::vector<int>{0, 3277, 6553, 8192}));
             EXPECT_EQ(two[50], 0);
             EXPECT_EQ(two[51], -3277);
         }},
        // One kind of fault per header on each resource: late, never, queued error, status.
        {"fault_matrix.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {"VXI0::24::INSTR", "VXI0::25::INSTR", "VXI0::26::INSTR", "VXI0::27::INSTR"},
         [](ViSession rm) {
             ViStatus status = VI_SUCCESS;
             Instr late(rm, "VXI0::24::INSTR");
             Lib().SetAttribute(late.session, VI_ATTR_TMO_VALUE, 100);
             EXPECT_EQ(Query(late.session, "SAMP:TIM?", &status), "");
             EXPECT_EQ(status, VI_ERROR_TMO);
             Lib().SetAttribute(late.session, VI_ATTR_TMO_VALUE, 2000);
             EXPECT_EQ(Query(late.session, "SAMP:TIM?", &status), "1.000000E-05\n"); // 300 ms

             Instr never(rm, "VXI0::25::INSTR");
             Lib().SetAttribute(never.session, VI_ATTR_TMO_VALUE, 50);
             Query(never.session, "*TST?", &status);
             EXPECT_EQ(status, VI_ERROR_TMO);

             Instr queued(rm, "VXI0::26::INSTR");
             ASSERT_EQ(WriteText(queued.session, "SAMP:COUN 5"), VI_SUCCESS);
             ASSERT_EQ(WriteText(queued.session, "INIT"), VI_SUCCESS);
             EXPECT_EQ(Query(queued.session, "SAMP:COUN?", &status), "5,0\n");
             EXPECT_EQ(Query(queued.session, "SYST:ERR?", &status), "-222,\"Data out of range\"\n");
             EXPECT_EQ(Query(queued.session, "SYST:ERR?", &status),
                       "201,\"Trigger hardware fault\"\n");

             Instr statuses(rm, "VXI0::27::INSTR");
             EXPECT_EQ(WriteText(statuses.session, "SENS1:VOLT:RANG 4"), VI_ERROR_IO);
             EXPECT_EQ(Query(statuses.session, "SENS1:VOLT:RANG?", &status), "8.000000E+00\n");
             ASSERT_EQ(WriteText(statuses.session, "INIT"), VI_SUCCESS);
             const Clock::time_point start = Clock::now();
             EXPECT_EQ(Query(statuses.session, "FETC1?", &status), "");
             EXPECT_EQ(status, VI_ERROR_TMO);
             EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)); // at once
             Query(statuses.session, "*TST?", &status);
             EXPECT_EQ(static_cast<ViUInt32>(status), 0xBFFC0801u);
             // The lost answers are not taken for the next query's, nor interrupted by it.
             EXPECT_EQ(Query(statuses.session, "SYST:ERR?", &status), "0,\"No error\"\n");
         }},
        {"tcp_socket.yaml",
         VI_SUCCESS,
         VI_ERROR_RSRC_NFOUND,
         {},
         [](ViSession rm) {
             EXPECT_EQ(FindAll(rm, "?*"),
                       std::vector<std::string>{"TCPIP0::127.0.0.1::5025::SOCKET"});
         }},
        {"lan.yaml",
         VI_SUCCESS,
         VI_SUCCESS,
         {}, // found, but a LAN resource is not one the panel's search identifies
         [](ViSession rm) {
             EXPECT_EQ(FindAll(rm, "TCPIP?*INSTR"),
                       (std::vector<std::string>{"TCPIP0::127.0.0.1::inst0::INSTR",
                                                 "TCPIP0::127.0.0.1::hislip0::INSTR"}));
         }},
    };
    return cases;
}

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.file; }

class ExampleTest : public testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleTest, GivesTheBehaviourItIsFor)
{
    const ExampleCase& c = GetParam();
    ConfigScope config(ExamplePath(c.file));
    Rm rm;
    ASSERT_EQ(rm.status, c.rmStatus);
    if (c.rmStatus < VI_SUCCESS) {
        EXPECT_EQ(rm.session, static_cast<ViSession>(VI_NULL));
        return;
    }
    ViStatus findStatus = VI_SUCCESS;
    FindAll(rm.session, "?*INSTR", &findStatus);
    EXPECT_EQ(findStatus, c.findStatus);
    EXPECT_EQ(QualifyingNames(rm.session), c.qualifying);
    if (c.more) c.more(rm.session);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, testing::ValuesIn(Examples()),
                         [](const testing::TestParamInfo<ExampleCase>& param) {
                             std::string name = param.param.file;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

TEST(ExampleFiles, EveryExampleHasItsCase)
{
    std::set<std::string> known;
    for (const ExampleCase& c : Examples())
        known.insert(c.file);
    DIR* dir = opendir(SIMVISA_EXAMPLES_DIR);
    ASSERT_NE(dir, nullptr);
    int files = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.substr(name.size() - 5) != ".yaml") continue;
        ++files;
        EXPECT_EQ(known.count(name), 1u) << name << " has no test case";
    }
    closedir(dir);
    EXPECT_EQ(files, static_cast<int>(known.size()));
}

TEST(BuiltInSystem, IsTheDigitizerInSlot3)
{
    ConfigScope config("");
    Rm rm;
    ASSERT_EQ(rm.status, VI_SUCCESS);
    EXPECT_EQ(QualifyingNames(rm.session), std::vector<std::string>{"VXI0::24::INSTR"});
    ViUInt16 slot = 0;
    EXPECT_EQ(SlotOf(rm.session, "VXI0::24::INSTR", slot), VI_SUCCESS);
    EXPECT_EQ(slot, 3);
}

struct BadFile {
    const char* name;
    const char* text;
    int line; // 0: any line
    const char* problem;
};

void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class BadConfigTest : public testing::TestWithParam<BadFile> {};

TEST_P(BadConfigTest, FailsTheResourceManagerWithOneLine)
{
    const BadFile& bad = GetParam();
    const std::string path = WriteYaml(std::string("bad_") + bad.name, bad.text);
    ConfigScope config(path);
    testing::internal::CaptureStderr();
    ViSession rm = 1234;
    const ViStatus status = Lib().OpenDefaultRM(&rm);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(rm, static_cast<ViSession>(VI_NULL));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string prefix = "simvisa: " + path + ":";
    EXPECT_EQ(err.compare(0, prefix.size(), prefix), 0) << err;
    if (bad.line > 0) {
        EXPECT_EQ(err.compare(prefix.size(), std::to_string(bad.line).size() + 2,
                              std::to_string(bad.line) + ": "),
                  0)
            << err;
    } else {
        const size_t digits = err.find_first_not_of("0123456789", prefix.size());
        EXPECT_GT(digits, prefix.size()) << err; // some line number
        EXPECT_EQ(err.compare(digits, 2, ": "), 0) << err;
    }
    EXPECT_NE(err.find(bad.problem), std::string::npos) << err;

    // Once the file is put right, the next resource manager opens.
    std::ofstream(path, std::ios::trunc) << "resources:\n  - name: VXI0::24::INSTR\n";
    Rm good;
    EXPECT_EQ(good.status, VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfigTest,
    testing::Values(
        BadFile{"syntax", "resources:\n  - name: [VXI0::24::INSTR\n", 0, ""},
        BadFile{"top", "- VXI0::24::INSTR\n", 1, "must be a mapping"},
        BadFile{"topkey", "resource:\n  - name: VXI0::24::INSTR\n", 1, "unknown key 'resource'"},
        BadFile{"key", "resources:\n  - name: VXI0::24::INSTR\n    slott: 3\n", 3,
                "unknown key 'slott'"},
        BadFile{"status", "resource_manager:\n  open_status: VI_ERROR_NOPE\n", 2,
                "unknown status name 'VI_ERROR_NOPE'"},
        BadFile{"name", "resources:\n  - name: VXI0::999::INSTR\n", 2,
                "not a valid VISA resource name"},
        // Regression: these were listed by viFindRsrc under canonical names viOpen refused.
        BadFile{"hostcolon", "resources:\n  - name: \"TCPIP::host:o0:\"\n", 2,
                "not a valid VISA resource name"},
        BadFile{"usbsign", "resources:\n  - name: USB::0x-1::0x-FF::SN::INSTR\n", 2,
                "not a valid VISA resource name"},
        BadFile{"noname", "resources:\n  - slot: 3\n", 2, "needs a name"},
        BadFile{"twice", "resources:\n  - name: VXI0::24::INSTR\n  - name: vxi0::24\n", 3,
                "listed twice"},
        BadFile{"slot", "resources:\n  - name: VXI0::24::INSTR\n    slot: 70000\n", 3,
                "out of range"},
        BadFile{"number", "resources:\n  - name: VXI0::24::INSTR\n    model_code: 0x2B1Z\n", 3,
                "must be a number"},
        BadFile{"socket", "resources:\n  - name: VXI0::24::INSTR\n    socket: {}\n", 3,
                "SOCKET name"},
        BadFile{"two", "resources:\n  - name: GPIB0::1::INSTR\n    socket: {}\n    digitizer: {}\n",
                2, "one of digitizer"},
        BadFile{"dialogue",
                "resources:\n  - name: GPIB0::1::INSTR\n    dialogue:\n      - ask: x\n", 4,
                "both ask and answer"},
        BadFile{"attr",
                "resources:\n  - name: VXI0::24::INSTR\n    faults:\n      attributes:\n        "
                "VI_ATTR_SLOTT: VI_ERROR_IO\n",
                5, "unknown attribute 'VI_ATTR_SLOTT'"},
        BadFile{"digitizer",
                "resources:\n  - name: VXI0::24::INSTR\n    digitizer:\n      instnat: true\n", 4,
                "unknown key 'instnat'"},
        BadFile{"header",
                "resources:\n  - name: VXI0::24::INSTR\n    faults:\n      headers:\n        "
                "\"FETC3X?\": {read_status: VI_ERROR_IO}\n",
                5, "not a command of the digitizer"},
        BadFile{"headerkey",
                "resources:\n  - name: VXI0::24::INSTR\n    faults:\n      headers:\n        INIT: "
                "{status: VI_ERROR_IO}\n",
                5, "unknown key 'status'"},
        BadFile{"headertwice",
                "resources:\n  - name: VXI0::24::INSTR\n    faults:\n      headers:\n        INIT: "
                "{}\n        \"init:imm\": {}\n",
                6, "given twice (as INIT)"},
        BadFile{"headerstatus",
                "resources:\n  - name: VXI0::24::INSTR\n    faults:\n      headers:\n        INIT: "
                "{write_status: VI_ERROR_NOPE}\n",
                5, "unknown status name"},
        BadFile{"lateset",
                "resources:\n  - name: VXI0::24::INSTR\n    digitizer:\n      faults:\n        "
                "headers:\n          INIT: {answer_delay_ms: 10}\n",
                6, "no query"}),
    [](const testing::TestParamInfo<BadFile>& param) { return std::string(param.param.name); });

TEST(BadConfig, AMissingFileIsNamed)
{
    const std::string path = testing::TempDir() + "simvisa_no_such_file.yaml";
    ConfigScope config(path);
    testing::internal::CaptureStderr();
    ViSession rm = VI_NULL;
    EXPECT_EQ(Lib().OpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("simvisa: " + path + ": cannot open the file", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

} // namespace
} // namespace simvisa_test

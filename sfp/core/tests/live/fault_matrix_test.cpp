// Every instrument operation meets every kind of failure, end to end: the program's own
// sequences (refresh, Enter on a setting, Take Reading, System > Reset and Self Test) on
// the real driver libmtq2718_32.so over our libvisa.so and the simulated digitizer, both
// loaded by file name from the library search path as in an installation. Each failure
// must reach the operator as the report shows it, and the program must carry on.
//
// One resource file describes one digitizer per row, each with its row's fault; a row
// opens its own resource with "/a", so every row starts from a fresh instrument.
#include "app/app_state.h"
#include "app/system_commands.h"
#include "instrument/driver_entries.h"
#include "instrument/report_error.h"
#include "instrument/shared_library.h"
#include "panel/pan1_form_logic.h"
#include "panel/pan1_obj.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The operations of the live instrument, each reached the way the operator reaches it.
enum class Op {
    Reset,           // System > Reset                          *RST
    SelfTest,        // System > Self Test                      *TST?
    SetSamplePeriod, // Enter in the period edit                SAMP:TIM
    SetSampleCount,  // Enter in the count edit                 SAMP:COUN
    SetRange,        // Enter in the channel 1 range edit       SENS1:VOLT:RANG
    GetSampleCount,  // the form's refresh                      SAMP:COUN?
    GetSamplePeriod, // the form's refresh                      SAMP:TIM?
    GetRange,        // the form's refresh                      SENS1:VOLT:RANG?
    Initiate,        // Take Reading                            INIT
    Fetch,           // Take Reading                            FETC1?
};

struct OpInfo {
    Op op;
    const char* name;
    const char* header; // the SCPI header the driver sends for it
    bool query;
};

constexpr OpInfo kOps[] = {
    {Op::Reset, "Reset", "*RST", false},
    {Op::SelfTest, "SelfTest", "*TST?", true},
    {Op::SetSamplePeriod, "SetSamplePeriod", "SAMP:TIM", false},
    {Op::SetSampleCount, "SetSampleCount", "SAMP:COUN", false},
    {Op::SetRange, "SetRange", "SENS1:VOLT:RANG", false},
    {Op::GetSampleCount, "GetSampleCount", "SAMP:COUN?", true},
    {Op::GetSamplePeriod, "GetSamplePeriod", "SAMP:TIM?", true},
    {Op::GetRange, "GetRange", "SENS1:VOLT:RANG?", true},
    {Op::Initiate, "Initiate", "INIT", false},
    {Op::Fetch, "Fetch", "FETC1?", true},
};

enum class Kind {
    DriverStatus, // the driver fails the call with a status of its own or VISA's
    TimeOut,      // the driver reports VI_ERROR_TMO
    Queued,       // the call succeeds and the instrument queues an error
};

const char* KindName(Kind k)
{
    switch (k) {
    case Kind::DriverStatus:
        return "DriverStatus";
    case Kind::TimeOut:
        return "TimeOut";
    case Kind::Queued:
        return "QueuedError";
    }
    return "?";
}

// What the operator sees, in order. The driver's texts: a write that fails with VISA's
// I/O error is explained by VISA's own text; an answer the driver refuses by its own.
const std::string kIoText = "VI_ERROR_IO: Could not perform operation because of I/O error.";
const std::string kInvalidAnswerText =
    "The instrument's answer is not valid (short, malformed or too long)";
const std::string kQueuedBox = "Instrument reports error: -222,\"Data out of range\"";

struct Row {
    OpInfo op;
    Kind kind;
    int address; // VXI0::<address>::INSTR
};

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    int address = 1;
    for (const OpInfo& op : kOps) {
        for (Kind kind : {Kind::DriverStatus, Kind::TimeOut, Kind::Queued})
            rows.push_back({op, kind, address++});
    }
    return rows;
}

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.op.name << " x " << KindName(row.kind) << " (VXI0::" << row.address << ")";
}

// The row's fault on the row's header: a VISA status for the exchange, or an error the
// digitizer queues when the header runs.
std::string FaultYaml(const Row& row)
{
    const std::string header = std::string("\"") + row.op.header + "\"";
    switch (row.kind) {
    case Kind::DriverStatus:
        // 0xBFFC0012 is VI_ERROR_INV_RESPONSE, the driver's status for an answer it refuses.
        return row.op.query
                   ? "    faults: {headers: {" + header + ": {read_status: 0xBFFC0012}}}\n"
                   : "    faults: {headers: {" + header + ": {write_status: VI_ERROR_IO}}}\n";
    case Kind::TimeOut:
        return row.op.query
                   ? "    faults: {headers: {" + header + ": {read_status: VI_ERROR_TMO}}}\n"
                   : "    faults: {headers: {" + header + ": {write_status: VI_ERROR_TMO}}}\n";
    case Kind::Queued:
        return "    digitizer: {instant: true, faults: {headers: {" + header +
               ": {error: -222}}}}\n";
    }
    return {};
}

std::string Resource(int address, const std::string& body)
{
    return "  - name: VXI0::" + std::to_string(address) +
           "::INSTR\n    manufacturer_id: 0x0F1E\n    model_code: 0x02B1\n    slot: 5\n" + body;
}

// Rows beyond the matrix: a genuinely late answer, a query never answered, and two
// queued errors at once.
constexpr int kLateAddress = 100;
constexpr int kSilentAddress = 101;
constexpr int kTwoErrorsAddress = 102;

void SetEnvironment(const char* name, const std::string& value)
{
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Written before the first resource manager opens: the simulated VISA reads it once.
class ResourceFile : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A name of this process's own: ctest runs the rows as parallel processes.
        const std::string path =
            ::testing::TempDir() + "fault_matrix_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".yaml";
        std::ofstream out(path, std::ios::trunc);
        out << "resources:\n";
        for (const Row& row : Rows()) {
            std::string body = FaultYaml(row);
            if (body.find("digitizer:") == std::string::npos)
                body = "    digitizer: {instant: true}\n" + body;
            out << Resource(row.address, body);
        }
        out << Resource(kLateAddress, "    digitizer: {instant: true, faults: {headers: "
                                      "{\"SAMP:TIM?\": {answer_delay_ms: 2000}}}}\n");
        out << Resource(kSilentAddress,
                        "    digitizer: {instant: true, faults: {silent_queries: [\"FETC1?\"]}}\n");
        out << Resource(kTwoErrorsAddress,
                        "    digitizer: {instant: true, faults: {preloaded_errors: [{code: 105, "
                        "text: \"Fan failure\"}], headers: {\"SAMP:COUN\": {error: -222}}}}\n");
        ASSERT_TRUE(out.good());
        SetEnvironment("SIMVISA_CONFIG", path);
        SetEnvironment("SFP_VISA_LIBRARY", ""); // VISA from the search path, as installed
    }
};

const auto* const g_resources = ::testing::AddGlobalTestEnvironment(new ResourceFile);

// The main panel as the program has it: its refresh (after Reset and Self Test) is the
// form's settings refresh.
class CLivePanel final : public CPan1Obj {
public:
    using CPan1Obj::CPan1Obj;
    void RefreshSettings() override
    {
        if (m_pLogic != nullptr) m_pLogic->ReadSettings();
    }
    CPan1FormLogic* m_pLogic = nullptr;
};

// The program on one resource: connected live through the real libraries, with its main
// panel and the panel form's logic, and every message to the operator recorded.
class LiveProgram {
public:
    explicit LiveProgram(int address)
    {
        m_app.SetCommandLine("/a vxi0::" + std::to_string(address) + "::instr");
        m_app.ConnectInstrument();
        auto panel = std::make_unique<CLivePanel>(m_app);
        m_pPanel = panel.get();
        m_app.GetPanelList().AddTail(std::move(panel));
        m_pForm = std::make_unique<CPan1FormLogic>(m_app, *m_pPanel);
        m_pPanel->m_pLogic = m_pForm.get();
        m_pForm->m_bCh1 = 1;
        m_pForm->m_strRange1 = "4 V";
        m_pForm->m_strRange2 = "4 V";
        m_pForm->m_strCount = "100";
        m_pForm->m_strPeriod = "10 us";
    }
    ~LiveProgram() { m_app.ReleaseAll(); }

    bool IsLive() const
    {
        return m_app.GetInstrument() != nullptr && m_app.GetInstrument()->IsLive();
    }
    CSfpAppState& App() { return m_app; }
    CRecordingUi& Ui() { return m_ui; }

    // The operator's way to the operation.
    void Run(Op op)
    {
        switch (op) {
        case Op::Reset:
            ResetCommand(m_app, {});
            break;
        case Op::SelfTest:
            SelfTestCommand(m_app);
            break;
        case Op::SetSamplePeriod:
            Enter(IDC_SAMPLE_PERIOD);
            break;
        case Op::SetSampleCount:
            Enter(IDC_SAMPLE_COUNT);
            break;
        case Op::SetRange:
            Enter(IDC_RANGE1);
            break;
        case Op::GetSampleCount:
        case Op::GetSamplePeriod:
        case Op::GetRange:
            m_pForm->ReadSettings();
            break;
        case Op::Initiate:
        case Op::Fetch:
            m_pForm->TakeReading(m_display);
            break;
        }
    }

    // The settings refresh, as after every menu command; true when it ran through.
    bool Refresh() { return m_pForm->ReadSettings(); }
    CPan1FormLogic& Form() { return *m_pForm; }

private:
    void Enter(int id)
    {
        m_pForm->ApplyFocusedSetting([id] { return id; });
    }

    CRecordingUi m_ui; // first: installed before, removed after everything else
    CSfpAppState m_app;
    CLivePanel* m_pPanel = nullptr;
    std::unique_ptr<CPan1FormLogic> m_pForm;
    CNoReadingDisplay m_display;
};

// The boxes the row's failure shows, in order ("beep" before each queued error's box).
std::vector<std::string> Expected(const Row& row)
{
    std::vector<std::string> shown;
    if (row.op.op == Op::SelfTest && row.kind == Kind::Queued) {
        // Self Test reads no error queue: its own text first, then the refresh that follows
        // it finds the error.
        shown.push_back("box:Self test passed");
    }
    switch (row.kind) {
    case Kind::DriverStatus:
        shown.push_back("box:" + (row.op.query ? kInvalidAnswerText : kIoText));
        break;
    case Kind::TimeOut:
        shown.push_back("box:Time Out !");
        break;
    case Kind::Queued:
        shown.push_back("beep");
        shown.push_back("box:" + kQueuedBox);
        break;
    }
    return shown;
}

std::vector<std::string> BoxesAndBeeps(const std::vector<std::string>& events)
{
    std::vector<std::string> out;
    for (const std::string& e : events) {
        if (e == "beep" || e.rfind("box:", 0) == 0) out.push_back(e);
    }
    return out;
}

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, ReachesTheOperatorAsReportedAndTheProgramCarriesOn)
{
    const Row& row = GetParam();
    LiveProgram program(row.address);
    ASSERT_TRUE(program.IsLive()) << "the connection fell back to the emulated instrument";
    ASSERT_TRUE(program.Ui().Boxes().empty());

    program.Run(row.op.op);
    EXPECT_EQ(BoxesAndBeeps(program.Ui().events), Expected(row));
    // The report stopped timer 1 and started it again at 300 ms.
    const auto& ev = program.Ui().events;
    ASSERT_FALSE(ev.empty());
    EXPECT_NE(std::find(ev.begin(), ev.end(), "timer:stop"), ev.end());
    const auto lastStop = std::find(ev.rbegin(), ev.rend(), "timer:stop");
    EXPECT_NE(std::find(ev.rbegin(), lastStop, std::string("timer:300")), lastStop)
        << "timer 1 was not started again after the report";

    // Carrying on: an operation on another header works, and says nothing.
    program.Ui().events.clear();
    std::int32_t count = 0;
    double period = 0.0;
    const bool carriedOn =
        RunInstrumentOperation(program.App().GetInstrument(), [&](CInstrument& i) {
            if (row.op.op == Op::GetSamplePeriod)
                i.GetSampleCount(&count);
            else
                i.GetSamplePeriod(&period);
        });
    EXPECT_TRUE(carriedOn);
    EXPECT_TRUE(program.Ui().Boxes().empty()) << program.Ui().Boxes().front();
    EXPECT_TRUE(count > 0 || period > 0.0);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, FaultMatrix, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& param) {
                             return std::string(param.param.op.name) + "_" +
                                    KindName(param.param.kind);
                         });

// A real time-out: the digitizer answers 2 s late, the session waits 200 ms. The driver
// clears the device, so the late answer is never taken for a later one.
TEST(FaultMatrixBeyond, ALateAnswerIsATimeOutAndTheNextQueryGetsItsOwnAnswer)
{
    LiveProgram program(kLateAddress);
    ASSERT_TRUE(program.IsLive());
    auto driver = LoadSharedLibrary(kDriverFileName);
    ASSERT_NE(driver, nullptr);
    const auto timeOut = LookUp<mtq2718_timeOut_fn>(*driver, "mtq2718_timeOut");
    ASSERT_NE(timeOut, nullptr);
    ASSERT_EQ(timeOut(program.App().GetInstrument()->GetSession(), 200), VI_SUCCESS);

    EXPECT_FALSE(program.Refresh());
    EXPECT_EQ(program.Ui().Boxes(), std::vector<std::string>{"Time Out !"});
    EXPECT_EQ(program.Form().m_strCount, "1000"); // read before the period failed

    program.Ui().events.clear();
    std::int32_t count = 0;
    EXPECT_TRUE(RunInstrumentOperation(program.App().GetInstrument(),
                                       [&](CInstrument& i) { i.GetSampleCount(&count); }));
    EXPECT_EQ(count, 1000);
    EXPECT_TRUE(program.Ui().Boxes().empty());
}

// A fetch the instrument never answers times out too, and the next reading's settings
// still reach it.
TEST(FaultMatrixBeyond, AQueryNeverAnsweredIsATimeOut)
{
    LiveProgram program(kSilentAddress);
    ASSERT_TRUE(program.IsLive());
    auto driver = LoadSharedLibrary(kDriverFileName);
    ASSERT_NE(driver, nullptr);
    LookUp<mtq2718_timeOut_fn>(*driver,
                               "mtq2718_timeOut")(program.App().GetInstrument()->GetSession(), 200);
    program.Run(Op::Fetch);
    EXPECT_EQ(program.Ui().Boxes(), std::vector<std::string>{"Time Out !"});
    program.Ui().events.clear();
    program.Form().m_strCount = "50";
    EXPECT_TRUE(
        program.Form().ApplyFocusedSetting([] { return static_cast<int>(IDC_SAMPLE_COUNT); }));
    EXPECT_EQ(program.Form().m_strCount, "50");
    EXPECT_TRUE(program.Ui().Boxes().empty());
}

// Every queued error gets its own box after the sound, oldest first, and the report ends
// at the empty entry.
TEST(FaultMatrixBeyond, TwoQueuedErrorsAreTwoBoxesInTheirOrder)
{
    LiveProgram program(kTwoErrorsAddress);
    ASSERT_TRUE(program.IsLive());
    program.Run(Op::SetSampleCount);
    EXPECT_EQ(BoxesAndBeeps(program.Ui().events),
              (std::vector<std::string>{"beep", "box:Instrument reports error: 105,\"Fan failure\"",
                                        "beep", "box:" + kQueuedBox}));
}

} // namespace

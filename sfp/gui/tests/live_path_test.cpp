// The live path end to end: the program's start-up and panel on our libvisa.so, the
// driver libmtq2718_32.so and the simulated digitizer, all loaded by file name through
// the library search path exactly as in an installation.
#include "app.h"
#include "dev_choice_dlg.h"
#include "gui_test_util.h"
#include "instrument/connection.h"
#include "main_frame.h"
#include "pan1_form.h"
#include "panel/dialog_template.h"
#include "resource_ids.h"
#include "small_controls.h"
#include "xy_display.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

namespace {

// Builds the resource file's full path under SFP_SIMVISA_EXAMPLES, for example "default.yaml"
// becomes that folder followed by "/default.yaml"; Configure passes it to the simulator through
// SIMVISA_CONFIG.
std::string Example(const char* file) { return std::string(SFP_SIMVISA_EXAMPLES) + "/" + file; }

// A test name from a resource file's name: "rm_fails.yaml", row 0 -> "rm_fails_0".
std::string RowName(const char* file, std::size_t index)
{
    std::string name = file;
    // Cuts at the first dot, or keeps the whole name when there is none; any other character that
    // is not a letter or digit becomes '_', so the result is a valid gtest name.
    name = name.substr(0, name.find('.'));
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    // The row index keeps names unique when files repeat: the two "default.yaml" rows of
    // LivePathChoice become default_3 and default_4.
    return name + "_" + std::to_string(index);
}

// Answers the selection dialog: OK on the entry given, or Cancel (-1).
class CChooseDevice : public wxExpectModalBase<CDevChoiceDlg, CChooseDevice> {
public:
    // A negative entry presses Cancel. Every string the list offers is appended to *offered, which
    // must outlive the dialog.
    CChooseDevice(int entry, std::vector<std::string>* offered)
        : m_entry(entry), m_pOffered(offered)
    {
    }

protected:
    int OnInvoked(CDevChoiceDlg* dlg) const override
    {
        // The dialog is never really shown, so its controls are filled here before the list is
        // read.
        dlg->TransferDataToWindow();
        auto* list = dynamic_cast<wxChoice*>(dlg->FindWindow(IDC_DEVICE_LIST));
        for (unsigned i = 0; i < list->GetCount(); ++i)
            m_pOffered->push_back(list->GetString(i).utf8_string());
        // The selection is set before the button is pressed, so the dialog's own OK handling sees
        // the chosen entry. The press goes to the button's handler, and the code that handler
        // stores is what GetReturnCode reports below.
        wxCommandEvent press(wxEVT_BUTTON, m_entry < 0 ? wxID_CANCEL : wxID_OK);
        if (m_entry >= 0) list->SetSelection(m_entry);
        dlg->FindWindow(press.GetId())->GetEventHandler()->ProcessEvent(press);
        return dlg->GetReturnCode();
    }

private:
    int m_entry;
    std::vector<std::string>* m_pOffered;
};

class LivePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both libraries come from the search path (our build folder), as installed.
        wxUnsetEnv(kVisaLibraryVariable);
    }
    void TearDown() override
    {
        // The frame is destroyed and deferred deletions are pumped, so the next test's
        // InitInstance starts without a main frame left over from this one.
        if (CMainFrame* frame = theApp().GetMainFrame()) frame->Destroy();
        PumpEvents();
    }
    /// Starts the program on a resource file and command line; start is the start-up,
    /// wrapped by the test in the dialogs it expects.
    void Configure(const char* file, const char* commandLine = "")
    {
        // A null file unsets the variable, so a file set by an earlier test never carries over.
        if (file != nullptr) {
            wxSetEnv("SIMVISA_CONFIG", wxString::FromUTF8(Example(file)));
        } else {
            wxUnsetEnv("SIMVISA_CONFIG");
        }
        theApp().SetCommandLine(commandLine);
    }
    // Call only after InitInstance has succeeded: it caches the frame and the Pan1 form, failing
    // when either is missing.
    void Started()
    {
        m_frame = theApp().GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_form = dynamic_cast<CPan1Form*>(theApp().GetCurrentPanel()->GetForm());
        ASSERT_NE(m_form, nullptr);
        // The timer is stopped so that no timer event runs between the test's own steps.
        m_frame->StopTimer1();
        PumpEvents();
    }
    std::string Text(int id)
    {
        return dynamic_cast<wxTextCtrl*>(m_form->FindWindow(id))->GetValue().utf8_string();
    }
    void SetText(int id, const char* text)
    {
        dynamic_cast<wxTextCtrl*>(m_form->FindWindow(id))->ChangeValue(text);
    }
    void EnterIn(int id)
    {
        // Focus is moved and events are pumped before OnOK, as when Enter is pressed in that
        // field.
        m_form->FindWindow(id)->SetFocus();
        PumpEvents();
        m_form->OnOK();
    }
    void ExpectEmulated(const std::string& resource)
    {
        ASSERT_NE(theApp().GetInstrument(), nullptr);
        EXPECT_FALSE(theApp().GetInstrument()->IsLive());
        // The grey lamp, a hidden slot label and 1000 samples mark the emulated panel; resource is
        // the text its label must show.
        EXPECT_EQ(m_form->StatusLed()->GetLampColor(), MakeRgb(64, 64, 64));
        EXPECT_EQ(m_form->ResourceLabel().GetText(), resource);
        EXPECT_FALSE(m_form->SlotLabel().IsShown());
        EXPECT_EQ(Text(IDC_SAMPLE_COUNT), "1000") << "the emulated instrument's settings";
    }

    CMainFrame* m_frame = nullptr;
    CPan1Form* m_form = nullptr;
};

TEST_F(LivePathTest, TheDefaultDigitizerComesUpLiveWithItsSlotAndSettings)
{
    Configure(nullptr);
    ASSERT_TRUE(theApp().InitInstance()); // no message box may appear
    Started();
    ASSERT_TRUE(theApp().GetInstrument()->IsLive());
    EXPECT_EQ(m_form->StatusLed()->GetLampColor(), 0x0000FF00u);
    EXPECT_EQ(m_form->ResourceLabel().GetText(), "VXI0::24");
    EXPECT_TRUE(m_form->SlotLabel().IsShown());
    EXPECT_EQ(m_form->SlotLabel().GetText(), "3");
    EXPECT_EQ(Text(IDC_SAMPLE_COUNT), "1000");
    EXPECT_EQ(Text(IDC_SAMPLE_PERIOD), "10 us");
    EXPECT_EQ(Text(IDC_RANGE1), "8 V");
    EXPECT_EQ(Text(IDC_RANGE2), "8 V");

    // A reading through driver, VISA and digitizer: channel 1's 5 V sine on the 8 V range.
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    m_form->TakeReading();
    const CXYTraceSlot& trace = m_form->Display().GetModel().Slot(0);
    ASSERT_EQ(trace.nTraceCount, 1000);
    std::int16_t lo = 0, hi = 0;
    for (int i = 0; i < 1000; ++i)
        lo = std::min(lo, trace.pTraceInt16[i]), hi = std::max(hi, trace.pTraceInt16[i]);
    // A 5 V peak on the 8 V range is 5/8 of full scale: 32767 * 5 / 8 = 20479 in integer
    // arithmetic, and the low peak is -20479, each allowed 400 counts.
    EXPECT_NEAR(hi, 32767 * 5 / 8, 400);
    EXPECT_NEAR(lo, -32767 * 5 / 8, 400);
    EXPECT_EQ(Text(IDC_AXIS_MAX), "8 V");
}

TEST_F(LivePathTest, TheInstrumentCoercesAndReportsErrorsThroughTheDriver)
{
    Configure("default.yaml");
    ASSERT_TRUE(theApp().InitInstance());
    Started();
    SetText(IDC_RANGE1, "3 V");
    EnterIn(IDC_RANGE1);
    // 3 V is coerced up to the next range the instrument has, and the field shows the value it
    // reads back.
    EXPECT_EQ(Text(IDC_RANGE1), "4 V") << "the smallest range that holds 3 V";
    SetText(IDC_SAMPLE_PERIOD, "3 us");
    EnterIn(IDC_SAMPLE_PERIOD);
    EXPECT_EQ(Text(IDC_SAMPLE_PERIOD), "5 us");

    SetText(IDC_RANGE2, "1000 V");
    // 1000 V is refused: the driver's error text must appear in a message box. Clearing the field
    // and refreshing then shows what the instrument still holds.
    wxTEST_DIALOG(EnterIn(IDC_RANGE2),
                  CExpectMessage("Instrument reports error: -222,\"Data out of range\""));
    SetText(IDC_RANGE2, "");
    m_form->RefreshSettings();
    EXPECT_EQ(Text(IDC_RANGE2), "8 V") << "the setting was kept";
}

TEST_F(LivePathTest, SelfTestShowsTheInstrumentsOwnText)
{
    Configure("default.yaml");
    ASSERT_TRUE(theApp().InitInstance());
    Started();
    wxCommandEvent ev(wxEVT_MENU, WxIdOf(ID_SELF_TEST));
    wxTEST_DIALOG(m_frame->GetEventHandler()->ProcessEvent(ev), CExpectMessage("Self test passed"));
}

TEST_F(LivePathTest, TwoVxiCandidatesAskTheOperatorAndCancelMeansTheEmulatedPanel)
{
    Configure("two_vxi.yaml");
    std::vector<std::string> offered;
    // Both dialogs are expected in this order: the chooser, then the message that Cancel leads to.
    wxTEST_DIALOG(theApp().InitInstance(), CChooseDevice(-1, &offered),
                  CExpectMessage("Cancel will create non live panel."));
    Started();
    // The chooser offers the full resource strings in this order, while the labels elsewhere show
    // them without "::INSTR".
    EXPECT_EQ(offered, (std::vector<std::string>{"GPIB-VXI0::24::INSTR", "VXI0::24::INSTR"}));
    ExpectEmulated("Emulated");
}

TEST_F(LivePathTest, TheOperatorsChoiceIsTheInstrument)
{
    Configure("two_vxi.yaml");
    std::vector<std::string> offered;
    // Entry 0 is the first string offered, "GPIB-VXI0::24::INSTR", whose slot is 4 rather than the
    // 3 of the VXI entry.
    wxTEST_DIALOG(theApp().InitInstance(), CChooseDevice(0, &offered));
    Started();
    EXPECT_TRUE(theApp().GetInstrument()->IsLive());
    EXPECT_EQ(m_form->ResourceLabel().GetText(), "GPIB-VXI0::24");
    EXPECT_EQ(m_form->SlotLabel().GetText(), "4");
}

// One failed start-up: the resource file, the command line, the exact message expected and the
// text the resource label must show on the emulated panel, which is empty for the "-A" row.
struct FailureRow {
    const char* file;
    const char* commandLine;
    const char* message;
    const char* resource;
};

// ctest names the cases by these, instead of the rows' raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os)
{
    *os << row.file << (*row.commandLine ? " " : "") << row.commandLine;
}

// Inherits the fixture's SetUp and TearDown, so each row starts from the search-path libraries and
// ends with the frame destroyed.
class LivePathFailure : public LivePathTest, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(LivePathFailure, TellsWhyAndRunsTheEmulatedPanel)
{
    const FailureRow& row = GetParam();
    Configure(row.file, row.commandLine);
    wxTEST_DIALOG(theApp().InitInstance(), CExpectMessage(row.message));
    Started();
    ExpectEmulated(row.resource);
}

// Every row must produce exactly one message box; a missing or extra dialog fails the test through
// CGtestModalHook.
INSTANTIATE_TEST_SUITE_P(
    Rows, LivePathFailure,
    ::testing::Values(
        FailureRow{"rm_fails.yaml", "", "Open of default RM failed, creating non live panel.",
                   "Emulated"},
        FailureRow{"find_fails.yaml", "",
                   "Did not find an MT Q2718 instrument.  Creating non live panel.", "Emulated"},
        FailureRow{"none_qualify.yaml", "",
                   "Did not find an MT Q2718 instrument.  Creating non live panel.", "Emulated"},
        FailureRow{"gpib_lowercase.yaml", "",
                   "Did not find an MT Q2718 instrument.  Creating non live panel.", "Emulated"},
        FailureRow{"init_fails.yaml", "", "Instrument  _init failed!  Creating non live panel.",
                   "VXI0::24"},
        FailureRow{"default.yaml", "-A", "Instrument  _init failed!  Creating non live panel.",
                   ""}),
    [](const ::testing::TestParamInfo<FailureRow>& p) { return RowName(p.param.file, p.index); });

// One start-up that must come up live with no dialog at all.
struct ChoiceRow {
    const char* file;
    const char* commandLine;
    const char* resource;
    const char* slot; // null: no slot shown
};

// Prints the file, then a space and the command line only when that is not empty, for example
// "default.yaml /r".
void PrintTo(const ChoiceRow& row, std::ostream* os)
{
    *os << row.file << (*row.commandLine ? " " : "") << row.commandLine;
}

class LivePathChoice : public LivePathTest, public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(LivePathChoice, ComesUpLiveOnTheExpectedResource)
{
    const ChoiceRow& row = GetParam();
    Configure(row.file, row.commandLine);
    ASSERT_TRUE(theApp().InitInstance());
    Started();
    EXPECT_TRUE(theApp().GetInstrument()->IsLive());
    EXPECT_EQ(m_form->StatusLed()->GetLampColor(), 0x0000FF00u);
    EXPECT_EQ(m_form->ResourceLabel().GetText(), row.resource);
    // A null slot means the label stays hidden, as for the GPIB resource.
    if (row.slot == nullptr) {
        EXPECT_FALSE(m_form->SlotLabel().IsShown());
    } else {
        EXPECT_EQ(m_form->SlotLabel().GetText(), row.slot);
    }
}

// The two "default.yaml" rows check that a given address and the "/r" option both still lead to
// VXI0::24 in slot 3.
INSTANTIATE_TEST_SUITE_P(
    Rows, LivePathChoice,
    ::testing::Values(ChoiceRow{"gpib_and_vxi.yaml", "", "VXI0::24", "3"},
                      ChoiceRow{"gpib_idn.yaml", "", "GPIB0::9", nullptr},
                      ChoiceRow{"slot_ffff.yaml", "", "VXI0::24", "65535"},
                      ChoiceRow{"default.yaml", "/a vxi0::24::instr", "VXI0::24", "3"},
                      ChoiceRow{"default.yaml", "/r", "VXI0::24", "3"}),
    [](const ::testing::TestParamInfo<ChoiceRow>& p) { return RowName(p.param.file, p.index); });

// The simulated digitizer never answers the fetch, so the reading must end in the "Time Out !" box
// instead of hanging the test.
TEST_F(LivePathTest, AFetchThatIsNeverAnsweredIsATimeOut)
{
    Configure("fetch_timeout.yaml");
    ASSERT_TRUE(theApp().InitInstance());
    Started();
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    wxTEST_DIALOG(m_form->TakeReading(), CExpectMessage("Time Out !"));
}

} // namespace

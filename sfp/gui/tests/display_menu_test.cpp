// The display's context menu on the real frame: how it opens, what it offers, and what
// its commands leave on the clipboard and on the disk.
#include "app.h"
#include "display_menu.h"
#include "gui_test_util.h"
#include "instrument/connection.h"
#include "main_frame.h"
#include "pan1_form.h"
#include "panel/pan1_obj.h"
#include "resource_ids.h"
#include "support/known_signals.h"
#include "support/recording_instrument.h"
#include "support/scratch_files.h"
#include "wheel_sim.h"
#include "xy_display.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The save dialog as the operator meets it: its caption, the default name it offers and
// the kind of file; the operator then names path (or cancels, with an empty path).
class CExpectSaveDialog : public wxExpectModalBase<wxFileDialog, CExpectSaveDialog> {
public:
    CExpectSaveDialog(std::string path, std::string caption, std::string extension)
        : m_path(std::move(path)), m_caption(std::move(caption)), m_extension(std::move(extension))
    {
    }

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), m_caption);
        const std::string offered = dlg->GetFilename().utf8_string();
        EXPECT_TRUE(
            std::regex_match(offered, std::regex("mtq2718-[0-9]{8}-[0-9]{6}\\" + m_extension)))
            << offered;
        EXPECT_NE(dlg->GetWildcard().Find("*" + m_extension), wxNOT_FOUND);
        EXPECT_TRUE(dlg->HasFlag(wxFD_OVERWRITE_PROMPT));
        if (m_path.empty()) return wxID_CANCEL;
        dlg->SetPath(wxString::FromUTF8(m_path));
        return wxID_OK;
    }
    wxString GetDefaultDescription() const override { return "save dialog \"" + m_caption + "\""; }

private:
    std::string m_path;
    std::string m_caption;
    std::string m_extension;
};

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

class DisplayMenuTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_frame != nullptr && theApp().GetMainFrame() == m_frame) m_frame->Destroy();
        PumpEvents();
    }

    /// The program on a recording instrument.
    void StartRecording()
    {
        auto instr = std::make_unique<CRecordingInstrument>();
        m_pInstr = instr.get();
        theApp().AdoptInstrument(std::move(instr));
        ASSERT_TRUE(theApp().InitInstance());
        Started();
    }
    void Started()
    {
        m_frame = theApp().GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_form = dynamic_cast<CPan1Form*>(theApp().GetCurrentPanel()->GetForm());
        ASSERT_NE(m_form, nullptr);
        m_frame->StopTimer1();
        // The menu is shown by recording it; the operator's choice (if any) goes to the
        // form as the pop-up menu sends it.
        m_form->DisplayMenu().SetPresenter([this](wxMenu& menu, const wxPoint& where) {
            ++m_nOpened;
            m_where = where;
            m_items.clear();
            m_enabled.clear();
            for (const wxMenuItem* item : menu.GetMenuItems()) {
                m_items.push_back(item->GetItemLabel().utf8_string());
                m_enabled.push_back(item->IsEnabled());
            }
            if (m_nChoose == 0) return;
            ASSERT_TRUE(menu.IsEnabled(WxIdOf(m_nChoose)))
                << "the operator cannot choose a disabled item";
            wxCommandEvent choice(wxEVT_MENU, WxIdOf(m_nChoose));
            m_form->GetEventHandler()->ProcessEvent(choice);
        });
        PumpEvents();
    }
    /// Opens the menu with a right-click on the display and chooses command (0: none).
    /// Each click lands somewhere else, so that two are never taken for a double-click.
    void RightClickAndChoose(int command)
    {
        m_nChoose = command;
        m_rightClickAt = wxPoint(40 + 20 * (m_nOpened % 8), 30);
        wxUIActionSimulator sim;
        sim.MouseMove(m_form->Display().GetScreenRect().GetPosition() + m_rightClickAt);
        PumpEvents();
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        PumpEvents();
        m_nChoose = 0;
    }
    void Key(int keycode, int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator sim;
        sim.Char(keycode, modifiers);
        PumpEvents();
    }
    void ClickTakeReading()
    {
        wxUIActionSimulator sim;
        wxWindow* button = m_form->FindWindow(1080);
        sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        PumpEvents();
        sim.MouseClick();
        PumpEvents();
    }
    /// Turns the mouse wheel by notches (positive: away from the operator) where the
    /// pointer is, with Shift held if asked: through the X server, as a real wheel does.
    void Wheel(int notches, bool shift = false)
    {
        if (!TurnWheelWhereThePointerIs(notches, shift)) {
            // No X server to go through: the event the toolkit would make of it.
            wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
            wheel.SetPosition(m_form->Display().ScreenToClient(wxGetMousePosition()));
            wheel.m_wheelRotation = 120 * notches;
            wheel.m_wheelDelta = 120;
            wheel.SetShiftDown(shift);
            m_form->Display().GetEventHandler()->ProcessEvent(wheel);
        }
        PumpEvents();
    }
    /// Screen position of a point of the display.
    wxPoint OnDisplay(int x, int y) const
    {
        return m_form->Display().ClientToScreen(wxPoint(x, y));
    }
    int Fetches() const
    {
        return static_cast<int>(
            std::count_if(m_pInstr->calls.begin(), m_pInstr->calls.end(),
                          [](const std::string& c) { return c.rfind("Fetch(", 0) == 0; }));
    }
    /// What the screen shows where the display is.
    wxImage ScreenOfDisplay()
    {
        m_form->Display().Refresh();
        m_form->Display().Update();
        PumpEvents();
        const wxRect r = m_form->Display().GetScreenRect();
        wxBitmap shot(r.GetSize(), 24);
        {
            wxMemoryDC mem(shot);
            wxScreenDC screen;
            mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        }
        return shot.ConvertToImage();
    }

    CScratchFolder m_scratch{"sfp-menu"};
    fs::path m_dir = m_scratch.Path();
    CMainFrame* m_frame = nullptr;
    CPan1Form* m_form = nullptr;
    CRecordingInstrument* m_pInstr = nullptr;
    int m_nOpened = 0;
    int m_nChoose = 0;
    wxPoint m_where;
    wxPoint m_rightClickAt;
    std::vector<std::string> m_items;
    std::vector<bool> m_enabled;
};

TEST_F(DisplayMenuTest, RightClickMenuKeyAndShiftF10OpenTheMenuAndTakeNoReading)
{
    StartRecording();
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    m_pInstr->calls.clear();

    RightClickAndChoose(0);
    EXPECT_EQ(m_nOpened, 1);
    EXPECT_EQ(m_items,
              (std::vector<std::string>{"&Copy Picture", "Save &Picture...", "Save &Reading...", "",
                                        "&Time Cursors", "&Voltage Cursors", "&Zoom to Fit", "",
                                        "&Measurements"}));
    EXPECT_EQ(m_enabled,
              (std::vector<bool>{true, true, false, true, true, true, false, true, true}))
        << "nothing to save before the first reading, nothing to fit before a zoom";
    EXPECT_EQ(m_where, m_form->Display().GetPosition() + m_rightClickAt) << "where the mouse is";
    EXPECT_TRUE(m_pInstr->calls.empty()) << "a right-click takes no reading";

    ClickTakeReading();
    ASSERT_TRUE(m_form->Logic().HasReading());
    m_form->Display().SetFocus();
    PumpEvents();
    m_pInstr->calls.clear();
    Key(WXK_MENU);
    EXPECT_EQ(m_nOpened, 2);
    EXPECT_EQ(m_enabled,
              (std::vector<bool>{true, true, true, true, true, true, false, true, true}));
    EXPECT_TRUE(m_form->Display().GetRect().Contains(m_where))
        << "from the keyboard: over the display";
    Key(WXK_F10, wxMOD_SHIFT);
    EXPECT_EQ(m_nOpened, 3);
    EXPECT_TRUE(m_pInstr->calls.empty());

    // Left clicks keep their readings.
    wxUIActionSimulator sim;
    sim.MouseMove(m_form->Display().GetScreenRect().GetPosition() + wxPoint(40, 30));
    PumpEvents();
    sim.MouseClick();
    PumpEvents();
    EXPECT_EQ(std::count(m_pInstr->calls.begin(), m_pInstr->calls.end(), "Fetch(1000,ch1,-)"), 1);
    EXPECT_EQ(m_nOpened, 3);
}

TEST_F(DisplayMenuTest, CopyPicturePutsTheDisplaysDrawingOnTheClipboard)
{
    StartRecording();
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    ClickTakeReading();
    const wxImage screen = ScreenOfDisplay();
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    RightClickAndChoose(ID_COPY_PICTURE);

    ASSERT_TRUE(wxTheClipboard->Open());
    wxBitmapDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    ASSERT_TRUE(got);
    const wxImage copied = data.GetBitmap().ConvertToImage();
    EXPECT_EQ(copied.GetSize(), m_form->Display().GetClientSize()) << "the display's size";
    EXPECT_EQ(copied.GetSize(), wxSize(300, 228));
    EXPECT_TRUE(SamePixels(copied, screen)) << "pixel for pixel as on the screen";
}

// The toolkit's own pop-up menu, as the operator uses it from the keyboard: the first
// item is Copy Picture.
TEST_F(DisplayMenuTest, TheRealPopUpMenuCarriesTheOperatorsChoiceToTheForm)
{
    StartRecording();
    m_form->DisplayMenu().SetPresenter([this](wxMenu& menu, const wxPoint& where) {
        ++m_nOpened;
        // Once the menu is on the screen (its loop runs the timers), the operator picks
        // the first item. Should that not close it, Escape does, so the test never hangs.
        wxTimer pick;
        pick.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            wxUIActionSimulator sim;
            sim.Char(WXK_DOWN);
            sim.Char(WXK_RETURN);
        });
        wxTimer rescue;
        rescue.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxUIActionSimulator().Char(WXK_ESCAPE); });
        menu.Bind(wxEVT_MENU_OPEN, [&pick](wxMenuEvent& e) {
            if (!pick.IsRunning()) pick.StartOnce(100);
            e.Skip();
        });
        rescue.StartOnce(3000);
        m_form->PopupMenu(&menu, where);
    });
    if (wxTheClipboard->Open()) {
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    m_form->Display().SetFocus();
    PumpEvents();
    Key(WXK_MENU);
    for (int i = 0; i < 20 && m_nOpened == 1; ++i) {
        wxMilliSleep(20);
        PumpEvents();
    }
    EXPECT_EQ(m_nOpened, 1);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxBitmapDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    ASSERT_TRUE(got) << "Copy Picture ran";
    EXPECT_EQ(data.GetBitmap().GetSize(), wxSize(300, 228));
}

TEST_F(DisplayMenuTest, SavePictureWritesAPngOfWhatTheScreenShows)
{
    StartRecording();
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    ClickTakeReading();
    const wxImage screen = ScreenOfDisplay();
    const fs::path png = m_dir / "display.png";
    wxTEST_DIALOG(RightClickAndChoose(ID_SAVE_PICTURE),
                  CExpectSaveDialog(png.string(), "Save Picture", ".png"));
    ASSERT_EQ(m_nOpened, 1);
    ASSERT_TRUE(fs::exists(png));
    EXPECT_EQ(ReadWholeFile(png).substr(1, 3), "PNG");
    wxImage saved;
    ASSERT_TRUE(saved.LoadFile(wxString::FromUTF8(png.string()), wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(SamePixels(saved, screen)) << "pixel for pixel as on the screen";
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "no temporary file";

    // Cancelled: nothing is written, nothing is said.
    fs::remove(png);
    wxTEST_DIALOG(RightClickAndChoose(ID_SAVE_PICTURE),
                  CExpectSaveDialog("", "Save Picture", ".png"));
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(DisplayMenuTest, AFailedSaveSaysSoOnceAndLeavesNoFile)
{
    StartRecording();
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    ClickTakeReading();
    const fs::path denied = UnwritableFolder(m_dir);
    const fs::path csv = denied / "reading.csv";
    wxTEST_DIALOG(RightClickAndChoose(ID_SAVE_READING),
                  CExpectSaveDialog(csv.string(), "Save Reading", ".csv"),
                  CExpectMessage("Could not save " + csv.string() + ": Permission denied."));
    EXPECT_FALSE(fs::exists(csv));
    if (denied != "/sys") {
        EXPECT_TRUE(fs::is_empty(denied));
        fs::permissions(denied, fs::perms::owner_all);
    }
}

// The live path: the program on our libvisa.so, the driver and the simulated digitizer of
// quiet.yaml, whose square wave has no noise, so that every sample can be checked.
class DisplayMenuLiveTest : public DisplayMenuTest {
protected:
    void StartLive()
    {
        wxUnsetEnv(kVisaLibraryVariable);
        wxSetEnv("SIMVISA_CONFIG", SFP_SIMVISA_EXAMPLES "/quiet.yaml");
        theApp().SetCommandLine("");
        ASSERT_TRUE(theApp().InitInstance());
        Started();
        ASSERT_TRUE(theApp().GetInstrument()->IsLive());
    }
    void TypeInto(int id, const char* text)
    {
        auto* edit = dynamic_cast<wxTextCtrl*>(m_form->FindWindow(id));
        edit->SetFocus();
        edit->SelectAll();
        wxUIActionSimulator sim;
        sim.Text(text);
        PumpEvents();
    }
};

TEST_F(DisplayMenuLiveTest, SaveReadingWritesTheInstrumentsSignalsAtTheCoercedPeriod)
{
    StartLive();
    m_form->Logic().m_bCh1 = m_form->Logic().m_bCh2 = 1;
    m_form->ExchangeToControls();
    TypeInto(IDC_SAMPLE_COUNT, "600");
    TypeInto(IDC_SAMPLE_PERIOD, "3 us"); // typed, not entered: the instrument makes 5 us of it
    TypeInto(IDC_RANGE2, "3 V");         // and 4 V of this
    ClickTakeReading();
    ASSERT_TRUE(m_form->Logic().HasReading());

    const fs::path csv = m_dir / "reading.csv";
    wxTEST_DIALOG(RightClickAndChoose(ID_SAVE_READING),
                  CExpectSaveDialog(csv.string(), "Save Reading", ".csv"));
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(csv));
    ASSERT_EQ(lines.size(), 7u + 600u);
    EXPECT_EQ(lines[0], "# resource: VXI0::24");
    EXPECT_TRUE(std::regex_match(
        lines[1], std::regex("# time: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"
                             "[+-]\\d\\d:\\d\\d")))
        << lines[1];
    EXPECT_EQ(lines[2], "# sample_count: 600");
    EXPECT_EQ(lines[3], "# sample_period_s: 5e-06")
        << "the period the instrument used, not the one typed";
    EXPECT_EQ(lines[4], "# ch1_range_V: 8");
    EXPECT_EQ(lines[5], "# ch2_range_V: 4");
    EXPECT_EQ(lines[6], "time_s,ch1_V,ch2_V");
    for (std::size_t i = 0; i < 600; ++i) {
        double t = 0.0, v1 = 0.0, v2 = 0.0;
        const std::string& row = lines[7 + i];
        const char* p = row.data();
        const char* end = p + row.size();
        for (double* field : {&t, &v1, &v2}) {
            const auto res = std::from_chars(p, end, *field);
            ASSERT_EQ(res.ec, std::errc()) << row;
            p = res.ptr + (res.ptr < end ? 1 : 0);
        }
        ASSERT_EQ(t, static_cast<double>(i) * 5e-6) << row;
        // The display drew channel 2 rescaled to channel 1's 8 V; the file has the
        // instrument's own values, each within one code of the input.
        ASSERT_NEAR(v1, Sine(t), 8.0 / 32767) << row;
        ASSERT_NEAR(v2, Square(t), 4.0 / 32767) << row;
    }
}

// The operator zooms with the wheel, turns the time cursors on, drags one, clicks beside
// them for a reading (which keeps the zoom), and works the cursors and zoom from the keys.
TEST_F(DisplayMenuTest, WheelCursorsAndKeysWorkAndAClickBesideTheCursorsStillReads)
{
    StartRecording();
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    ClickTakeReading();
    CXYDisplay& display = m_form->Display();
    int changes = 0;
    m_form->Bind(SFP_EVT_DISPLAY_VIEW_CHANGED, [&](wxCommandEvent&) { ++changes; });
    ASSERT_EQ(display.GetView().RecordMax(), 1000.0);

    // Two notches at sample 250: the sample under the pointer stays under it.
    wxUIActionSimulator sim;
    const int atX = display.Scaling().MapX(250.0);
    sim.MouseMove(OnDisplay(atX, 120));
    PumpEvents();
    Wheel(+2);
    // The X server delivers the wheel in its own time; two notches are two steps.
    PumpEventsUntil([&] { return display.GetView().XMax() - display.GetView().XMin() < 450; });
    ASSERT_TRUE(display.GetView().IsZoomed()) << "the wheel zooms";
    EXPECT_NEAR(display.GetView().XMax() - display.GetView().XMin(), 1000.0 / 2.25, 1e-6);
    EXPECT_NEAR(display.Scaling().UnmapX(atX), 250.0, 1000.0 / 2.25 / 287);
    const double before = display.GetView().XMin();
    Wheel(+1, true);
    PumpEventsUntil([&] { return display.GetView().XMin() != before; });
    EXPECT_NEAR(display.GetView().XMin(), before - 1000.0 / 22.5, 1e-6)
        << "Shift+wheel away pans back by a tenth of the view";
    EXPECT_GT(changes, 0);

    RightClickAndChoose(ID_TIME_CURSORS);
    ASSERT_TRUE(display.GetCursors().TimeOn());
    const int fetches = Fetches();
    // A press 2 pixels beside t1 grabs it; the drag moves it and takes no reading.
    const int t1 = display.Scaling().MapX(display.GetCursors().Position(XY_CURSOR_T1));
    sim.MouseMove(OnDisplay(t1 + 2, 100));
    PumpEvents();
    sim.MouseDown();
    PumpEvents();
    sim.MouseMove(OnDisplay(t1 + 30, 110));
    PumpEvents();
    sim.MouseUp();
    PumpEventsUntil([&] {
        return display.Scaling().MapX(display.GetCursors().Position(XY_CURSOR_T1)) == t1 + 30;
    });
    EXPECT_EQ(Fetches(), fetches) << "a drag of a cursor takes no reading";
    EXPECT_EQ(display.Scaling().MapX(display.GetCursors().Position(XY_CURSOR_T1)), t1 + 30);

    // Far from both cursors a click reads, and the reading keeps the zoom.
    const double zoomedMin = display.GetView().XMin();
    sim.MouseMove(OnDisplay(display.Scaling().Left() + 8, 60));
    PumpEvents();
    sim.MouseClick();
    PumpEventsUntil([&] { return Fetches() > fetches; });
    EXPECT_EQ(Fetches(), fetches + 1) << "a click away from the cursors takes a reading";
    EXPECT_TRUE(display.GetView().IsZoomed());
    EXPECT_EQ(display.GetView().XMin(), zoomedMin);
    const CXYCursorReadout r = display.GetReadout();
    ASSERT_TRUE(r.channel[0].bValid);
    EXPECT_NEAR(r.channel[0].dAtT1, 1000.0 * 256.0 / 32767.0, 1e-9) << "the channel's volts";

    // Keys on the focused display: 2 picks t2, Shift+Right moves it a sample, Escape drops
    // the cursors, + zooms in about the centre, Home fits the record again.
    ASSERT_EQ(wxWindow::FindFocus(), &display);
    const double t2 = display.GetCursors().Position(XY_CURSOR_T2);
    Key('2');
    PumpEventsUntil([&] { return display.GetCursors().Selected() == XY_CURSOR_T2; });
    EXPECT_EQ(display.GetCursors().Selected(), XY_CURSOR_T2);
    Key(WXK_RIGHT, wxMOD_SHIFT);
    PumpEventsUntil([&] { return display.GetCursors().Position(XY_CURSOR_T2) != t2; });
    EXPECT_DOUBLE_EQ(display.GetCursors().Position(XY_CURSOR_T2), t2 + 1.0);
    Key(WXK_ESCAPE);
    PumpEventsUntil([&] { return !display.GetCursors().AnyOn(); });
    EXPECT_FALSE(display.GetCursors().AnyOn());
    const double span = display.GetView().XMax() - display.GetView().XMin();
    Key(WXK_NUMPAD_ADD);
    PumpEventsUntil([&] { return display.GetView().XMax() - display.GetView().XMin() < span; });
    EXPECT_NEAR(display.GetView().XMax() - display.GetView().XMin(), span / 1.5, 1e-6);
    Key(WXK_HOME);
    PumpEventsUntil([&] { return !display.GetView().IsZoomed(); });
    EXPECT_FALSE(display.GetView().IsZoomed());
    EXPECT_EQ(Fetches(), fetches + 1) << "none of the keys takes a reading";
}

// With Ctrl held a dragged time cursor goes to the 50 % crossing of the instrument's
// signal nearest to the pointer, when one lies within 5 pixels.
TEST_F(DisplayMenuLiveTest, CtrlSnapsADraggedTimeCursorToTheNearestCrossing)
{
    StartLive();
    m_form->Logic().m_bCh1 = 1;
    m_form->Logic().m_bCh2 = 0;
    m_form->ExchangeToControls();
    ClickTakeReading(); // 1000 samples of 10 us: the 1 kHz sine crosses 0 every 50 samples
    RightClickAndChoose(ID_TIME_CURSORS);
    CXYDisplay& display = m_form->Display();
    ASSERT_TRUE(display.GetCursors().TimeOn());
    const CXYScaling sc = display.Scaling();
    const int t1 = sc.MapX(display.GetCursors().Position(XY_CURSOR_T1));
    const int nearPx = sc.MapX(357.0); // 2 pixels from the crossing at sample 350

    wxUIActionSimulator sim;
    sim.MouseMove(OnDisplay(t1, 100));
    PumpEvents();
    sim.MouseDown();
    PumpEvents();
    sim.KeyDown(WXK_CONTROL);
    PumpEvents();
    sim.MouseMove(OnDisplay(nearPx, 100));
    PumpEventsUntil([&] { return display.GetCursors().Position(XY_CURSOR_T1) > 340; });
    sim.MouseUp();
    PumpEvents();
    sim.KeyUp(WXK_CONTROL);
    PumpEvents();
    EXPECT_NEAR(display.GetCursors().Position(XY_CURSOR_T1), 350.0, 0.2) << "on the crossing";

    // Without Ctrl the cursor stays where the pointer leaves it.
    sim.MouseMove(OnDisplay(sc.MapX(350.0), 100));
    PumpEvents();
    sim.MouseDown();
    PumpEvents();
    sim.MouseMove(OnDisplay(nearPx, 100));
    PumpEvents();
    sim.MouseUp();
    PumpEventsUntil([&] { return sc.MapX(display.GetCursors().Position(XY_CURSOR_T1)) == nearPx; });
    EXPECT_EQ(sc.MapX(display.GetCursors().Position(XY_CURSOR_T1)), nearPx);
}

} // namespace

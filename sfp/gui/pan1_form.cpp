#include "pan1_form.h"

#include "accessibility.h"
#include "app.h"
#include "bitmaps.h"
#include "dc_canvas.h"
#include "dialog_builder.h"
#include "display_menu.h"
#include "measure/measurements.h"
#include "panel/pan1_obj.h"
#include "small_controls.h"
#include "xy_display.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// The reading's view of the display control.
class CDisplayTarget final : public CReadingDisplay {
public:
    explicit CDisplayTarget(CXYDisplay& display) : m_display(display) {}
    void SetGrid(ColorRef c, double xs, std::int32_t xm, double xo, double ys, std::int32_t ym,
                 double yo) override
    {
        m_display.SetGrid(c, xs, xm, xo, ys, ym, yo);
    }
    void SetAxisRange(double xs, double xspan, double ys, double yspan) override
    {
        m_display.SetAxisRange(xs, xspan, ys, yspan);
    }
    void ShowTrace(std::int32_t slot, bool show) override { m_display.ShowTrace(slot, show); }
    void SetUnits(double secondsPerSample, double voltsPerCode) override
    {
        m_display.SetUnits(secondsPerSample, voltsPerCode);
    }
    void SetTraceInt16(std::int32_t slot, std::int32_t count, const std::int16_t* samples) override
    {
        m_display.SetTraceInt16(slot, count, samples);
    }

private:
    CXYDisplay& m_display;
};

CColorLabel* MakeLabel(ColorRef back)
{
    return new CColorLabel(back, GetStdColor(STD_BLACK), GetStdColor(STD_BTN_SHADOW),
                           GetStdColor(STD_BTN_HIGHLIGHT), true);
}

} // namespace

struct CPan1Form::ExchangeRow {
    int id;
    std::string* text;   // a text field, or
    std::int32_t* check; // a check state, or neither: a control attachment
};

std::vector<CPan1Form::ExchangeRow> CPan1Form::ExchangeTable()
{
    CPan1FormLogic& f = m_logic;
    return {
        {IDC_DISPLAY, nullptr, nullptr},
        {IDC_SLOT, nullptr, nullptr},
        {IDC_RESOURCE, nullptr, nullptr},
        {IDC_BAND, nullptr, nullptr},
        {IDC_TITLE, nullptr, nullptr},
        {IDC_SAMPLE_PERIOD, &f.m_strPeriod, nullptr},
        {IDC_RANGE1, &f.m_strRange1, nullptr},
        {IDC_RANGE2, &f.m_strRange2, nullptr},
        {IDC_CH1, nullptr, &f.m_bCh1},
        {IDC_CH2, nullptr, &f.m_bCh2},
        {IDC_AXIS_MIN, &f.m_strAxisMin, nullptr},
        {IDC_AXIS_MAX, &f.m_strAxisMax, nullptr},
        {IDC_SAMPLE_COUNT, &f.m_strCount, nullptr},
    };
}

CPan1Form::CPan1Form(wxFrame* parent, CPan1Obj* owner, CSfpApp& app)
    : m_app(app), m_logic(app, *owner), m_pOwner(owner)
{
    const wxSize size = TemplateSize(PanelFormTemplate());
    Create(parent, wxID_ANY, wxPoint(0, 0), size, wxTAB_TRAVERSAL | wxBORDER_NONE);
    SetFont(TemplateFont());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    CreateControls();
    Bind(wxEVT_PAINT, &CPan1Form::OnPaint, this);
    Bind(wxEVT_CHAR_HOOK, &CPan1Form::OnCharHook, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { TakeReading(); }, IDC_TAKE_READING);
    Bind(
        SFP_EVT_DISPLAY_CLICKED, [this](wxCommandEvent&) { TakeReading(); }, IDC_DISPLAY);
    Bind(
        SFP_EVT_DISPLAY_DCLICKED, [this](wxCommandEvent&) { TakeReading(); }, IDC_DISPLAY);
    m_pDisplayMenu = std::make_unique<CDisplayMenu>(*this, *m_display, m_logic);
    m_display->SetCrossingsProvider([this] { return ReadingCrossings(); });
    InitDialog();
}

CPan1Form::~CPan1Form() = default;

void CPan1Form::CreateControls()
{
    const wxColour dialogBack = CDcCanvas::ToWx(m_app.GetDialogBkColor());
    const wxColour dialogText = CDcCanvas::ToWx(m_app.GetDialogTextColor());
    BuildControls(this, PanelFormTemplate(),
                  [&](const CControlTemplate& ctl, const wxRect& r, bool& handled) -> wxWindow* {
                      handled = true;
                      switch (ctl.id) {
                      case IDC_TITLE:
                          m_lblTitle = MakeLabel(GetStdColor(STD_TEAL));
                          m_lblTitle->Create(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_lblTitle;
                      case IDC_WORK_AREA:
                          m_rcWorkArea = r;
                          return nullptr; // only its rectangle is used
                      case IDC_BAND:
                          m_lblBand = MakeLabel(GetStdColor(STD_LIGHT_GREY));
                          m_lblBand->Create(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_lblBand;
                      case IDC_LOGO:
                          m_pLogo = new CBitmapCtrl(IDB_LOGO);
                          m_pLogo->Create(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_pLogo;
                      case IDC_EMBLEM:
                          m_pEmblem = new CBitmapCtrl(IDB_EMBLEM);
                          m_pEmblem->Create(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_pEmblem;
                      case IDC_SLOT:
                          m_lblSlot = MakeLabel(GetStdColor(STD_LIGHT_GREY));
                          m_lblSlot->Create(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_lblSlot;
                      case IDC_RESOURCE:
                          m_lblResource = MakeLabel(GetStdColor(STD_LIGHT_GREY));
                          m_lblResource->Create(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_lblResource;
                      case IDC_LAMP:
                          m_crIndicator = m_app.GetStatusColor();
                          m_pStatusLed = new CStatusLed(m_crIndicator, 0x00C0C0C0);
                          m_pStatusLed->Create(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_pStatusLed;
                      case IDC_DISPLAY:
                          m_display = new CXYDisplay(this, ctl.id, r.GetPosition(), r.GetSize());
                          return m_display;
                      default:
                          handled = false;
                          return nullptr;
                      }
                  });
    // Texts on the light grey plate, in the dialog colours; the channel boxes in the
    // colours of their traces.
    for (wxWindow* child : GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child) ||
            dynamic_cast<wxStaticBox*>(child)) {
            child->SetBackgroundColour(dialogBack);
            child->SetForegroundColour(dialogText);
        }
    }
    FindWindow(IDC_CH1)->SetForegroundColour(CDcCanvas::ToWx(kTrace1Color));
    FindWindow(IDC_CH2)->SetForegroundColour(CDcCanvas::ToWx(kTrace2Color));
    // A label's paint leaves its outermost ring of pixels alone: there the form shows
    // through, as it would behind a control that paints only its inside. What lies behind
    // is the dark grey form, the light grey plate of the working area, or the band.
    for (CColorLabel* label : {m_lblTitle, m_lblBand, m_lblSlot, m_lblResource}) {
        const wxRect place = label->GetRect();
        ColorRef behind = GetStdColor(STD_DARK_GREY);
        if (label != m_lblBand && m_lblBand->GetRect().Contains(place))
            behind = m_lblBand->GetLook().GetBack();
        else if (m_rcWorkArea.Contains(place))
            behind = GetStdColor(STD_LIGHT_GREY);
        label->SetBackgroundColour(CDcCanvas::ToWx(behind));
    }
    DescribeForAssistiveTools();
}

void CPan1Form::DescribeForAssistiveTools()
{
    // The settings' captions stand apart from their edits (and the range edits share one
    // caption), so each edit is named for what it holds.
    static const struct {
        int id;
        const char* name;
    } kNames[] = {
        {IDC_SAMPLE_COUNT, "Sample Count"},  {IDC_SAMPLE_PERIOD, "Sample Period"},
        {IDC_RANGE1, "Ch. 1 Range"},         {IDC_RANGE2, "Ch. 2 Range"},
        {IDC_AXIS_MAX, "Display Top Value"}, {IDC_AXIS_MIN, "Display Bottom Value"},
        {IDC_DISPLAY, "Waveform Display"},
    };
    for (const auto& row : kNames) {
        if (wxWindow* w = FindWindow(row.id)) SetAccessibleName(*w, row.name);
    }
    SetAccessibleClick(*m_display, "Take a reading", [this] { TakeReading(); });
    // The lamp says in words what its colour means; the title band, the band and the two
    // pictures say nothing.
    SetAccessibleName(*m_pStatusLed, m_crIndicator == kLiveStatusColor ? "live instrument"
                                                                       : "emulated instrument");
    for (wxWindow* decoration :
         std::initializer_list<wxWindow*>{m_lblTitle, m_lblBand, m_pLogo, m_pEmblem})
        SetAccessibleRole(*decoration, AccessibleRole::Decoration);
    SetAccessibleDescription(*m_lblResource, "VISA resource");
    SetAccessibleDescription(*m_lblSlot, "VXI slot");
}

void CPan1Form::InitDialog()
{
    // The title band and the resource name draw in the form's font; slot and band keep
    // the stock font.
    m_lblTitle->SetFontWnd(this);
    m_lblResource->SetFontWnd(this);
    ExchangeToControls();

    // Only the reading of the settings can fail; the steps before it concern windows.
    FitMainWindow();
    m_lblTitle->SwapBevel();
    const std::int32_t slot = m_app.GetSlot();
    if (slot < 0) {
        m_lblSlot->Hide();
        FindWindow(IDC_SLOT_CAPTION)->Hide();
    } else {
        m_lblSlot->SetText(std::to_string(slot));
    }
    m_lblResource->SetText(m_app.GetResourceName());
    if (m_logic.ReadSettings()) ExchangeToControls();
    // The focus goes to the first control, in tab order, that can take it.
    for (wxWindow* child : GetChildren()) {
        if (child->IsShown() && child->IsEnabled() && child->AcceptsFocus()) {
            child->SetFocus();
            break;
        }
    }
}

void CPan1Form::FitMainWindow()
{
    // The client area is what is set, not the outer size: until the window manager has
    // framed the window the toolkit only guesses its decorations, and an outer size
    // computed from that guess would later lose the difference from the form. The size
    // hints (the operator cannot resize) follow from the client area so set.
    wxWindow* main = GetParent();
    main->SetSizeHints(wxDefaultSize, wxDefaultSize);
    main->SetClientSize(GetSize());
    const wxSize outer = main->GetSize();
    main->SetSizeHints(outer, outer);
}

void CPan1Form::ExchangeToControls()
{
    for (const ExchangeRow& row : ExchangeTable()) {
        wxWindow* w = FindWindow(row.id);
        if (row.text != nullptr) {
            if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
                edit->ChangeValue(wxString::FromUTF8(*row.text));
        } else if (row.check != nullptr) {
            if (auto* box = dynamic_cast<wxCheckBox*>(w)) box->SetValue(*row.check != 0);
        }
    }
}

void CPan1Form::ExchangeFromControls()
{
    for (const ExchangeRow& row : ExchangeTable()) {
        wxWindow* w = FindWindow(row.id);
        if (row.text != nullptr) {
            if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
                *row.text = edit->GetValue().utf8_string();
        } else if (row.check != nullptr) {
            if (auto* box = dynamic_cast<wxCheckBox*>(w)) *row.check = box->GetValue() ? 1 : 0;
        }
    }
}

void CPan1Form::DestroyWindow() { Destroy(); }

void CPan1Form::RefreshSettings()
{
    m_logic.ReadSettings();
    ExchangeToControls();
}

void CPan1Form::TakeReading()
{
    ExchangeFromControls();
    CDisplayTarget target(*m_display);
    if (m_logic.TakeReading(target)) ExchangeToControls();
    m_pDisplayMenu->ReadingTaken();
}

std::vector<double> CPan1Form::ReadingCrossings() const
{
    // From the codes as the instrument delivered them, by the measurements' own rules; in
    // samples from sample 0 (no period given), the display's x.
    std::vector<double> at;
    if (!m_logic.HasReading()) return at;
    const CReadingView reading = m_logic.LastReading().View({});
    CMeasureInput input;
    input.count = static_cast<std::size_t>(std::max<std::int32_t>(reading.count, 0));
    for (int ch = 0; ch < 2; ++ch)
        input.channel[ch] = {reading.channel[ch].codes, reading.channel[ch].range};
    CMeasurements measured;
    Measure(input, CMeasureGate{}, measured);
    for (const CChannelMeasurements& ch : measured.channel)
        for (const CCrossing& c : ch.crossings)
            at.push_back(c.time);
    return at;
}

int CPan1Form::FocusedId() const
{
    const wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && focus->GetParent() == this ? focus->GetId() : wxID_NONE;
}

void CPan1Form::OnOK()
{
    ExchangeFromControls();
    m_logic.ApplyFocusedSetting([this] { return FocusedId(); });
    ExchangeToControls();
}

void CPan1Form::OnCancel() {}

void CPan1Form::OnCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        // Enter on a focused push button presses it, as in any dialog.
        if (dynamic_cast<wxButton*>(wxWindow::FindFocus()) != nullptr) {
            event.Skip();
            return;
        }
        OnOK();
        return;
    case WXK_ESCAPE:
        OnCancel();
        return;
    default:
        event.Skip();
    }
}

void CPan1Form::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    CDcCanvas canvas(dc);
    const wxSize s = GetClientSize();
    const wxRect& f = m_rcWorkArea;
    PaintFormBackground(canvas, CRect{0, 0, s.GetWidth(), s.GetHeight()},
                        CRect{f.GetLeft(), f.GetTop(), f.GetRight() + 1, f.GetBottom() + 1});
}

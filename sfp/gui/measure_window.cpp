#include "measure_window.h"

#include "accessibility.h"
#include "base/string_table.h"
#include "base/ui_services.h"
#include "dialog_builder.h"
#include "export/reading_csv.h"
#include "export/replacing_file.h"
#include "panel/pan1_form_logic.h"
#include "xy_display.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dataview.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

wxString SfpText(unsigned id) { return wxString::FromUTF8(LoadSfpString(id)); }

// The gates in the order of the choice.
constexpr struct {
    CMeasureSheet::EGate gate;
    unsigned textId;
} kGates[] = {
    {CMeasureSheet::GATE_RECORD, IDS_GATE_RECORD},
    {CMeasureSheet::GATE_SHOWN, IDS_GATE_SHOWN},
    {CMeasureSheet::GATE_CURSORS, IDS_GATE_CURSORS},
};

constexpr unsigned kPageTitles[CMeasureWindow::PAGE_COUNT] = {IDS_PAGE_VALUES, IDS_PAGE_STATISTICS,
                                                              IDS_PAGE_CURSORS};

// Puts grid into list, touching only what changed: a reading every 300 ms then repaints
// the cells whose texts changed and nothing else (no flicker, the selection and the
// scroll position stay). Columns only grow, so the table does not jump from reading to
// reading.
void ShowGrid(wxDataViewListCtrl& list, const CTextGrid& grid)
{
    bool sameColumns = list.GetColumnCount() == grid.headers.size();
    for (unsigned c = 0; sameColumns && c < grid.headers.size(); ++c)
        sameColumns = list.GetColumn(c)->GetTitle().utf8_string() == grid.headers[c];
    if (!sameColumns) {
        list.DeleteAllItems();
        list.ClearColumns();
        for (std::size_t c = 0; c < grid.headers.size(); ++c) {
            list.AppendTextColumn(wxString::FromUTF8(grid.headers[c]), wxDATAVIEW_CELL_INERT,
                                  wxCOL_WIDTH_DEFAULT, c == 0 ? wxALIGN_LEFT : wxALIGN_RIGHT,
                                  wxDATAVIEW_COL_RESIZABLE);
        }
    }
    if (list.GetItemCount() != static_cast<int>(grid.rows.size())) {
        list.DeleteAllItems();
        for (const std::vector<std::string>& row : grid.rows) {
            wxVector<wxVariant> values;
            for (const std::string& cell : row)
                values.push_back(wxVariant(wxString::FromUTF8(cell)));
            list.AppendItem(values);
        }
    } else {
        for (unsigned r = 0; r < grid.rows.size(); ++r) {
            for (unsigned c = 0; c < grid.rows[r].size(); ++c) {
                const wxString cell = wxString::FromUTF8(grid.rows[r][c]);
                if (list.GetTextValue(r, c) != cell) list.SetTextValue(cell, r, c);
            }
        }
    }
    // Each column as wide as its widest text and its header, with room for the cell's
    // padding; measured in the list's own font, so larger text gets wider columns.
    const int padding = list.FromDIP(16);
    wxClientDC dc(&list);
    dc.SetFont(list.GetFont().Bold()); // the headers' font
    for (unsigned c = 0; c < list.GetColumnCount(); ++c) {
        int width = dc.GetTextExtent(list.GetColumn(c)->GetTitle()).x;
        for (const std::vector<std::string>& row : grid.rows)
            width = std::max(width, list.GetTextExtent(wxString::FromUTF8(row[c])).x);
        wxDataViewColumn* column = list.GetColumn(c);
        if (column->GetWidth() < width + padding) column->SetWidth(width + padding);
    }
}

CTextGrid GridOf(const wxDataViewListCtrl& list)
{
    CTextGrid grid;
    for (unsigned c = 0; c < list.GetColumnCount(); ++c)
        grid.headers.push_back(list.GetColumn(c)->GetTitle().utf8_string());
    for (int r = 0; r < list.GetItemCount(); ++r) {
        std::vector<std::string> row;
        for (unsigned c = 0; c < list.GetColumnCount(); ++c)
            row.push_back(list.GetTextValue(static_cast<unsigned>(r), c).utf8_string());
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

} // namespace

CMeasureWindow::CMeasureWindow(wxWindow* owner, CXYDisplay& display, const CPan1FormLogic& logic)
    : m_pDisplay(&display), m_pLogic(&logic), m_pKeepFocus(FindFocus())
{
    // A window of its own beside the panel, which keeps its fixed size; this one the
    // operator may make larger.
    Create(wxGetTopLevelParent(owner), wxID_ANY, SfpText(IDS_MEASUREMENTS_TITLE), wxDefaultPosition,
           wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX);
    SetFont(TemplateFont());
    CreateControls();
    KeepFocus();
    Bind(wxEVT_CHAR_HOOK, &CMeasureWindow::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMeasureWindow::OnClose, this);
    m_pDisplay->Bind(SFP_EVT_DISPLAY_VIEW_CHANGED, &CMeasureWindow::OnViewChanged, this);
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (event.GetActive()) m_pKeepFocus = nullptr; // the operator came here
        event.Skip();
    });
}

CMeasureWindow::~CMeasureWindow() { Detach(); }

void CMeasureWindow::OnViewChanged(wxCommandEvent& event)
{
    event.Skip(); // the form hears of it too
    if (m_sheet.Gate() != CMeasureSheet::GATE_RECORD)
        Measure();
    else
        ShowSheet();
}

void CMeasureWindow::KeepFocus()
{
    // The toolkit hands the focus to a new window's first control as it makes it (the
    // table of the first page), active or not; until the operator comes to this window
    // the focus belongs to the panel, where Enter applies the setting being typed.
    if (m_pKeepFocus && FindFocus() != m_pKeepFocus) m_pKeepFocus->SetFocus();
}

void CMeasureWindow::Detach()
{
    if (m_pDisplay != nullptr) {
        m_pDisplay->Unbind(SFP_EVT_DISPLAY_VIEW_CHANGED, &CMeasureWindow::OnViewChanged, this);
        m_pDisplay->SetLevelsOverlay(nullptr);
    }
    m_pDisplay = nullptr;
    m_pLogic = nullptr;
}

void CMeasureWindow::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    const int gap = FromDIP(6);

    auto* options = new wxBoxSizer(wxHORIZONTAL);
    options->Add(new wxStaticText(this, wxID_ANY, SfpText(IDS_GATE_CAPTION)), 0,
                 wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    m_pGate = new wxChoice(this, wxID_ANY);
    for (const auto& g : kGates)
        m_pGate->Append(SfpText(g.textId));
    m_pGate->SetSelection(0);
    wxString gateName = SfpText(IDS_GATE_CAPTION).BeforeLast(':');
    gateName.Replace("&", "");
    SetAccessibleName(*m_pGate, gateName);
    SetAccessibleChoice(*m_pGate);
    options->Add(m_pGate, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * gap);
    m_pShowLevels = new wxCheckBox(this, wxID_ANY, SfpText(IDS_SHOW_LEVELS));
    options->Add(m_pShowLevels, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(options, 0, wxALL, gap);

    m_pPages = new wxNotebook(this, wxID_ANY);
    for (int page = 0; page < PAGE_COUNT; ++page) {
        auto* list = new wxDataViewListCtrl(m_pPages, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxDV_SINGLE | wxDV_ROW_LINES | wxDV_VERT_RULES);
        m_pTables[page] = list;
        m_pPages->AddPage(list, SfpText(kPageTitles[page]));
        SetAccessibleTableName(*list, SfpText(kPageTitles[page]));
    }
    top->Add(m_pPages, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* reset = new wxButton(this, wxID_ANY, SfpText(IDS_RESET_STATISTICS));
    auto* copy = new wxButton(this, wxID_COPY, SfpText(IDS_COPY_TABLE));
    auto* save = new wxButton(this, wxID_SAVE, SfpText(IDS_SAVE_CSV));
    auto* close = new wxButton(this, wxID_CLOSE, SfpText(IDS_CLOSE));
    for (wxButton* b : {reset, copy, save})
        buttons->Add(b, 0, wxRIGHT, gap);
    buttons->AddStretchSpacer();
    buttons->Add(close);
    top->Add(buttons, 0, wxEXPAND | wxALL, gap);
    SetSizer(top);

    reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetStatistics(); });
    copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyTable(); });
    save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveCsv(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    m_pGate->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        SetAccessibleChoice(*m_pGate);
        const int k = m_pGate->GetSelection();
        if (k >= 0 && k < static_cast<int>(std::size(kGates))) m_sheet.SetGate(kGates[k].gate);
        // Statistics over several gates would mix different things: they start again, with
        // the last reading measured in the new gate.
        m_sheet.ResetStatistics();
        m_nCounted = 0;
        Measure();
    });
    m_pShowLevels->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ShowSheet(); });
    m_pPages->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        ShowSheet();
    });
}

void CMeasureWindow::Open()
{
    Measure();
    // Room for the table of values without scrolling where the desktop has it, in this
    // desktop's font: its columns side by side, its rows one under the other.
    const wxDataViewListCtrl& values = *m_pTables[PAGE_VALUES];
    int width = 0;
    for (unsigned c = 0; c < values.GetColumnCount(); ++c)
        width += values.GetColumn(c)->GetWidth();
    const int rows = values.GetItemCount() + 1; // and the header
    const int rowHeight = values.GetCharHeight() + FromDIP(8);
    const wxSize best = GetSizer()->GetMinSize();
    const int display = wxDisplay::GetFromWindow(GetParent());
    const wxRect area =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    SetClientSize(wxSize(std::min(std::max(best.x, width + FromDIP(48)), area.width),
                         std::min(best.y + rows * rowHeight, area.height * 9 / 10)));
    // Beside the panel, never over it where the desktop leaves room on either side: on the
    // right, else on the left, else narrowed (its table scrolls) to the wider side.
    wxSize size = GetSize();
    const wxRect owner = GetParent()->GetScreenRect();
    const int gap = FromDIP(8);
    const int right = area.GetRight() - owner.GetRight() - gap;
    const int left = owner.GetLeft() - area.GetLeft() - gap;
    if (size.x > right && size.x > left && std::max(right, left) >= FromDIP(240)) {
        size.x = std::max(right, left);
        SetSize(size);
    }
    wxPoint where(owner.GetRight() + 1 + gap, owner.GetTop());
    if (size.x > right && left >= right) where.x = owner.GetLeft() - gap - size.x;
    where.x =
        std::clamp(where.x, area.GetLeft(), std::max(area.GetLeft(), area.GetRight() + 1 - size.x));
    where.y =
        std::clamp(where.y, area.GetTop(), std::max(area.GetTop(), area.GetBottom() + 1 - size.y));
    Move(where);
    // The panel keeps the focus: the operator goes on working there, and Auto Update
    // readings keep coming in. The toolkit would still hand its focus to the first
    // control here, for when the window is activated; it goes back where it was.
    ShowWithoutActivating();
    KeepFocus();
}

void CMeasureWindow::ReadingTaken() { Measure(); }

void CMeasureWindow::Measure()
{
    if (m_pLogic == nullptr || m_pDisplay == nullptr) return;
    const CReadingRecord& reading = m_pLogic->LastReading();
    CMeasureSheet::CGateSpans spans;
    const CXYView& view = m_pDisplay->GetView();
    spans.dShownFirst = view.XMin();
    spans.dShownLast = view.XMax();
    const CXYCursors& cursors = m_pDisplay->GetCursors();
    if (cursors.TimeOn()) {
        spans.cursor1 = cursors.Position(XY_CURSOR_T1);
        spans.cursor2 = cursors.Position(XY_CURSOR_T2);
    }
    // Statistics over a gate that moved (a zoom, a dragged cursor) would mix different
    // parts of the signal: they start again, with the last reading in the gate as it is.
    const bool moved =
        (m_sheet.Gate() == CMeasureSheet::GATE_SHOWN &&
         (spans.dShownFirst != m_spans.dShownFirst || spans.dShownLast != m_spans.dShownLast)) ||
        (m_sheet.Gate() == CMeasureSheet::GATE_CURSORS &&
         (spans.cursor1 != m_spans.cursor1 || spans.cursor2 != m_spans.cursor2));
    m_spans = spans;
    if (moved) {
        m_sheet.ResetStatistics();
        m_nCounted = 0;
    }
    // A reading counts once in the statistics, however often it is measured again; a
    // failed reading keeps the one before, which the display still shows.
    const bool counted = reading.HasReading() && reading.Serial() != m_nCounted;
    m_sheet.Measure(reading, spans, counted);
    if (counted) m_nCounted = reading.Serial();
    ShowSheet();
}

void CMeasureWindow::ShowSheet()
{
    if (m_pDisplay != nullptr) {
        if (m_pShowLevels->GetValue()) {
            const CLevelsOverlay overlay = m_sheet.LevelsOverlay();
            m_pDisplay->SetLevelsOverlay(&overlay);
        } else {
            m_pDisplay->SetLevelsOverlay(nullptr);
        }
    }
    // Only the page in view: the others are brought up to date when they come into view.
    ShowPage(CurrentPage());
}

void CMeasureWindow::ShowPage(EPage page)
{
    switch (page) {
    case PAGE_VALUES:
        ShowGrid(*m_pTables[PAGE_VALUES], m_sheet.Values());
        break;
    case PAGE_STATISTICS:
        ShowGrid(*m_pTables[PAGE_STATISTICS], m_sheet.Statistics());
        break;
    case PAGE_CURSORS:
        if (m_pDisplay != nullptr)
            ShowGrid(*m_pTables[PAGE_CURSORS], CursorReadoutGrid(m_pDisplay->GetReadout()));
        break;
    default:
        break;
    }
}

void CMeasureWindow::ResetStatistics()
{
    // From the next reading on; the table keeps the last reading's values.
    m_sheet.ResetStatistics();
    ShowSheet();
}

CMeasureWindow::EPage CMeasureWindow::CurrentPage() const
{
    const int page = m_pPages->GetSelection();
    return page == PAGE_STATISTICS ? PAGE_STATISTICS
           : page == PAGE_CURSORS  ? PAGE_CURSORS
                                   : PAGE_VALUES;
}

CTextGrid CMeasureWindow::Shown(EPage page)
{
    ShowPage(page);
    return GridOf(*m_pTables[page]);
}

void CMeasureWindow::CopyTable()
{
    // The page the operator looks at, as it stands.
    const std::string text = GridAsTabText(Shown(CurrentPage()));
    bool copied = false;
    if (wxTheClipboard->Open()) {
        copied = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        wxTheClipboard->Close();
        if (copied) wxTheClipboard->Flush();
    }
    if (!copied) Ui().MessageBox(LoadSfpString(IDS_COPY_TABLE_FAILED));
}

void CMeasureWindow::SaveCsv()
{
    // The text first: a reading may come in while the dialog is up.
    const std::string csv = m_sheet.Csv();
    wxString caption = SfpText(IDS_SAVE_CSV);
    caption.Replace("&", "");
    caption.Replace("...", "");
    wxFileDialog dialog(
        this, caption, m_strLastDir,
        wxString::FromUTF8(DefaultFileName(std::chrono::system_clock::now(), "-measurements.csv")),
        SfpText(IDS_CSV_FILES), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    wxString path = dialog.GetPath();
    if (path.empty()) path = wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath();
    m_strLastDir = wxFileName(path).GetPath();
    std::string error;
    if (!SaveFileReplacing(path.utf8_string(), csv, error))
        Ui().MessageBox(FormatSfpString(IDS_SAVE_FAILED, {path.utf8_string(), error}));
}

void CMeasureWindow::ShowLevels(bool show)
{
    m_pShowLevels->SetValue(show);
    ShowSheet();
}

void CMeasureWindow::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        Close();
        return;
    }
    event.Skip();
}

void CMeasureWindow::OnClose(wxCloseEvent&)
{
    // The levels go with the window that measured them.
    Detach();
    Destroy();
}

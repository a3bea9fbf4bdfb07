#include "base/string_table.h"

namespace {

struct StringEntry {
    unsigned id;
    const char* text;
};

// The double spaces belong to the texts as the operator has always seen them.
constexpr StringEntry kStrings[] = {
    {IDS_MAIN_PANEL, "Main Panel"},
    {IDS_TIME_OUT, "Time Out !"},
    {IDS_INSTR_REPORTS_ERROR, "Instrument reports error: %s"},
    {IDS_IDN_PREFIX, "MARVOLD-TESSIAN,Q2718"},
    {IDS_BAD_DRIVER, "Bad driver .dll file."},
    {IDS_MAIN_TITLE, "MT Q2718 2 Channel Digitizer"},
    {IDS_NO_DRIVER_DLL, "Could not find the instrument driver dll.  Creating non live panel."},
    {IDS_NO_VISA_DLL, "Could not find VISA.DLL.  Creating non live panel."},
    {IDS_RM_FAILED, "Open of default RM failed, creating non live panel."},
    {IDS_NO_INSTRUMENT, "Did not find an MT Q2718 instrument.  Creating non live panel."},
    {IDS_CANCEL_NON_LIVE, "Cancel will create non live panel."},
    {IDS_INIT_FAILED, "Instrument  _init failed!  Creating non live panel."},
    {IDS_COPY_PICTURE, "&Copy Picture"},
    {IDS_SAVE_PICTURE, "Save &Picture..."},
    {IDS_SAVE_READING, "Save &Reading..."},
    {IDS_PNG_FILES, "PNG pictures (*.png)|*.png"},
    {IDS_CSV_FILES, "CSV files (*.csv)|*.csv"},
    {IDS_SAVE_FAILED, "Could not save %s: %s."},
    {IDS_COPY_FAILED, "Could not put the picture on the clipboard."},
    {IDS_PERIOD_UNKNOWN, "The sample period of the last reading is no longer known.  Take a "
                         "reading again, then save it."},
    {IDS_PNG_FAILED, "the picture could not be made into a PNG file"},
    {IDS_OUT_OF_MEMORY, "Out of Memory"},
    {IDS_TIME_CURSORS, "&Time Cursors"},
    {IDS_VOLT_CURSORS, "&Voltage Cursors"},
    {IDS_ZOOM_TO_FIT, "&Zoom to Fit"},
    {IDS_MEASUREMENTS, "&Measurements"},
    {IDS_MEASUREMENTS_TITLE, "Measurements"},
    {IDS_GATE_CAPTION, "&Gate:"},
    {IDS_GATE_RECORD, "Whole record"},
    {IDS_GATE_SHOWN, "Shown part"},
    {IDS_GATE_CURSORS, "Between the time cursors"},
    {IDS_SHOW_LEVELS, "Show &levels"},
    {IDS_PAGE_VALUES, "Values"},
    {IDS_PAGE_STATISTICS, "Statistics"},
    {IDS_PAGE_CURSORS, "Cursors"},
    {IDS_RESET_STATISTICS, "&Reset statistics"},
    {IDS_COPY_TABLE, "&Copy"},
    {IDS_SAVE_CSV, "&Save as CSV..."},
    {IDS_CLOSE, "Close"},
    {IDS_COPY_TABLE_FAILED, "Could not put the table on the clipboard."},
    {IDS_APP_TITLE, "MT Q2718 Soft Front Panel"},
};

} // namespace

const char* LoadSfpString(unsigned id)
{
    for (const StringEntry& e : kStrings) {
        if (e.id == id) return e.text;
    }
    return "";
}

std::string FormatSfpString(unsigned id, std::initializer_list<std::string_view> args)
{
    std::string out = LoadSfpString(id);
    std::size_t from = 0;
    for (std::string_view arg : args) {
        const std::size_t at = out.find("%s", from);
        if (at == std::string::npos) break;
        out.replace(at, 2, arg);
        from = at + arg.size(); // an argument's own "%s" stays as it is
    }
    return out;
}

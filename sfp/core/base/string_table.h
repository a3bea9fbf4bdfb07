// The program's fixed texts, keyed by their resource numbers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

enum SfpStringId : unsigned {
    IDS_MAIN_PANEL = 7,
    IDS_TIME_OUT = 8,
    IDS_INSTR_REPORTS_ERROR = 9,
    IDS_IDN_PREFIX = 12,
    IDS_BAD_DRIVER = 14,
    IDS_MAIN_TITLE = 109,
    IDS_NO_DRIVER_DLL = 1064,
    IDS_NO_VISA_DLL = 1065,
    IDS_RM_FAILED = 1066,
    IDS_NO_INSTRUMENT = 1067,
    IDS_CANCEL_NON_LIVE = 1068,
    IDS_INIT_FAILED = 1069,
    // The display's context menu and what its commands may have to say.
    IDS_COPY_PICTURE = 1210,
    IDS_SAVE_PICTURE = 1211,
    IDS_SAVE_READING = 1212,
    IDS_PNG_FILES = 1213,
    IDS_CSV_FILES = 1214,
    IDS_SAVE_FAILED = 1215,
    IDS_COPY_FAILED = 1216,
    IDS_PERIOD_UNKNOWN = 1217,
    IDS_PNG_FAILED = 1218,
    // A copy for the display or a sample buffer could not be allocated.
    IDS_OUT_OF_MEMORY = 1219,
    // The display's cursors and zoom, in its context menu.
    IDS_TIME_CURSORS = 1230,
    IDS_VOLT_CURSORS = 1231,
    IDS_ZOOM_TO_FIT = 1232,
    // The measurements window.
    IDS_MEASUREMENTS = 1240,
    IDS_MEASUREMENTS_TITLE = 1241,
    IDS_GATE_CAPTION = 1242,
    IDS_GATE_RECORD = 1243,
    IDS_GATE_SHOWN = 1244,
    IDS_GATE_CURSORS = 1245,
    IDS_SHOW_LEVELS = 1246,
    IDS_PAGE_VALUES = 1247,
    IDS_PAGE_STATISTICS = 1248,
    IDS_PAGE_CURSORS = 1249,
    IDS_RESET_STATISTICS = 1250,
    IDS_COPY_TABLE = 1251,
    IDS_SAVE_CSV = 1252,
    IDS_CLOSE = 1253,
    IDS_COPY_TABLE_FAILED = 1254,
    IDS_APP_TITLE = 57344,
};

/// The text of a string resource; an empty text for a number that is not in the table.
const char* LoadSfpString(unsigned id);
/// A string resource with each "%s" in turn replaced by the next argument. The arguments
/// are never read as formats themselves, and are kept whole whatever their length.
std::string FormatSfpString(unsigned id, std::initializer_list<std::string_view> args);

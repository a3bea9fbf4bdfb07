// The program's fixed texts, keyed by their resource numbers.
#pragma once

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
    IDS_APP_TITLE = 57344,
};

/// The text of a string resource; an empty text for a number that is not in the table.
const char* LoadSfpString(unsigned id);

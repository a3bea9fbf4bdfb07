// Identifiers of the program's menu commands, controls and templates.
#pragma once

enum SfpCommandId : int {
    ID_SELF_TEST = 32771,
    ID_REFRESH_MAIN_PANEL = 32772, // no menu item
    ID_AUTO_UPDATE = 32773,
    ID_RESET = 32774,
    ID_HELP_CONTENTS = 32775,
    ID_ABOUT = 32776,
    ID_SHOW_MAIN_PANEL = 32777, // no menu item; also used at start-up
    ID_APP_EXIT = 32779,
    // The display's context menu.
    ID_COPY_PICTURE = 32780,
    ID_SAVE_PICTURE = 32781,
    ID_SAVE_READING = 32782,
    ID_TIME_CURSORS = 32790,
    ID_VOLT_CURSORS = 32791,
    ID_ZOOM_TO_FIT = 32792,
    ID_MEASUREMENTS = 32793, // opens or closes the measurements window
};

constexpr int IDR_MAINFRAME = 102; // the main menu

// The commands keep their historic numbers, but wx accepts window and menu ids only
// below 0x7FFF: each command travels under its number less this offset.
constexpr int kWxCommandOffset = 0x7000;
constexpr int WxIdOf(int commandId) { return commandId - kWxCommandOffset; }
constexpr int CommandOf(int wxId) { return wxId + kWxCommandOffset; }

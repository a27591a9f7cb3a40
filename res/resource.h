// Ids of the program's resources and of the main dialog's controls.
#pragma once

inline constexpr int IDD_EXTRACTOR_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;

inline constexpr int IDC_EDIT_BACKUP_DIR = 1000;
inline constexpr int IDC_BTN_BROWSE_BACKUP = 1001;
inline constexpr int IDC_EDIT_OUTPUT_DIR = 1002;
inline constexpr int IDC_BTN_BROWSE_OUTPUT = 1003;
inline constexpr int IDC_BTN_START = 1004;
inline constexpr int IDC_EDIT_PASSWORD = 1005;
inline constexpr int IDC_COMBO_APP = 1006;
inline constexpr int IDC_EDIT_LOG = 1008;

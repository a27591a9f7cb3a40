// The dialog templates of the program.
#include "platform/ui/dialog_template.h"
#include "platform/ui/win_types.h"
#include "res/resource.h"

namespace platform {
namespace {

// Every control is a visible child; each style below adds its own bits to this base.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// Labels carry WS_GROUP, so each label begins a group in the dialog's tab navigation.
constexpr std::uint32_t kLabel = kChild | SS_LEFT | WS_GROUP;
// ES_AUTOHSCROLL lets a path longer than the box scroll sideways; the password edit reuses these
// bits and adds ES_PASSWORD.
constexpr std::uint32_t kFolderEdit = kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr std::uint32_t kButton = kChild | BS_PUSHBUTTON | WS_TABSTOP;

// In tab order.
constexpr DialogItemTemplate kExtractorItems[] = {
    {u"STATIC", IDC_STATIC, u"备份目录：", 9, 15, 35, 8, kLabel, 0},
    {u"EDIT", IDC_EDIT_BACKUP_DIR, u"", 44, 13, 214, 12, kFolderEdit, WS_EX_CLIENTEDGE},
    {u"BUTTON", IDC_BTN_BROWSE_BACKUP, u"...", 261, 13, 15, 13, kButton, 0},
    {u"STATIC", IDC_STATIC, u"解压目录：", 9, 32, 35, 8, kLabel, 0},
    {u"EDIT", IDC_EDIT_OUTPUT_DIR, u"", 44, 30, 214, 12, kFolderEdit, WS_EX_CLIENTEDGE},
    {u"BUTTON", IDC_BTN_BROWSE_OUTPUT, u"...", 261, 30, 15, 13, kButton, 0},
    {u"BUTTON", IDC_BTN_START, u"开始解压", 85, 71, 107, 24, kButton, 0},
    {u"STATIC", IDC_STATIC, u"应用类型：", 9, 49, 35, 8, kLabel, 0},
    {u"COMBOBOX", IDC_COMBO_APP, u"", 44, 48, 82, 246,
     kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0},
    {u"STATIC", IDC_STATIC, u"备份密码：", 143, 49, 35, 8, kLabel, 0},
    {u"EDIT", IDC_EDIT_PASSWORD, u"", 178, 48, 78, 12, kFolderEdit | ES_PASSWORD, WS_EX_CLIENTEDGE},
    {u"EDIT", IDC_EDIT_LOG, u"", 7, 100, 273, 156,
     kChild | ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 0},
};

// WS_THICKFRAME makes the window resizable and WS_MINIMIZEBOX gives it a minimize box, and no
// maximize box is among the bits; the dialog tests check the same flags on the Qt window.
constexpr DialogTemplate kExtractorDialog{
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | DS_CENTER |
        DS_SETFONT | DS_FIXEDSYS,
    WS_EX_APPWINDOW,
    0,
    0,
    288,
    260,
    u"",
    u"MS Shell Dlg",
    9,
    0,
    false,
    1,
    kExtractorItems,
};
// Pins the combined style value at compile time, so a change to any flag constant above fails the
// build instead of quietly changing the window.
static_assert(kExtractorDialog.style == 0x90ce0848);

}  // namespace

// Only the extractor dialog has a template; any other id yields null, which callers must handle.
const DialogTemplate* FindDialogTemplate(int id) {
  return id == IDD_EXTRACTOR_DIALOG ? &kExtractorDialog : nullptr;
}

}  // namespace platform

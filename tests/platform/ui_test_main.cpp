// main() of the layer's tests: Qt's application object on the offscreen platform, then the
// UTF-8 locale; and the dialog templates the tests build.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/base/locale.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/win_types.h"
#include "tests/platform/ui_test_ids.h"

namespace platform {
namespace {

// Style bits every control of the test template shares.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// The sorted combo carries CBS_SORT and the unsorted one does not; the log is the multi-line edit.
constexpr DialogItemTemplate kItems[] = {
    {u"EDIT", kEditId, u"", 10, 10, 100, 12, kChild | ES_AUTOHSCROLL | WS_BORDER, 0},
    {u"BUTTON", kButtonId, u"Go", 120, 10, 40, 14, kChild | BS_PUSHBUTTON, 0},
    {u"COMBOBOX", kComboId, u"", 10, 30, 100, 100, kChild | CBS_DROPDOWNLIST | CBS_SORT, 0},
    {u"COMBOBOX", kUnsortedComboId, u"", 120, 30, 100, 100, kChild | CBS_DROPDOWNLIST, 0},
    {u"EDIT", kLogId, u"", 10, 50, 150, 60,
     kChild | ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL | WS_BORDER, 0},
};
constexpr DialogTemplate kTestDialog{
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFONT,
    0,
    0,
    0,
    200,
    120,
    u"Test",
    u"MS Shell Dlg",
    9,
    0,
    false,
    1,
    kItems};

}  // namespace

// Only the test dialog's id has a template; any other id gives null.
const DialogTemplate* FindDialogTemplate(int id) {
  return id == kTestDialogId ? &kTestDialog : nullptr;
}

// The tests use no icons, so every lookup finds an empty resource.
std::span<const unsigned char> FindIconResource(int) { return {}; }

}  // namespace platform

int main(int argc, char** argv) {
  // Set before QApplication is built, since Qt picks its platform when the application object is
  // created.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::UseUtf8Locale();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// main() of the dialog's tests: Qt's application object on the offscreen platform first,
// then the UTF-8 locale (Qt's object resets it).
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "platform/base/locale.h"
#include "platform/ui/message_box.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::UseUtf8Locale();
  ::testing::InitGoogleTest(&argc, argv);
  // A box no test expected would wait for a person forever: fail the test instead.
  platform::SetMessageBoxHook([](const std::u16string& text, platform::UINT) {
    ADD_FAILURE() << "unexpected message box: " << QString::fromStdU16String(text).toStdString();
    return platform::IDOK;
  });
  return RUN_ALL_TESTS();
}

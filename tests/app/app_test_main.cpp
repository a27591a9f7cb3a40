// main() of the dialog's tests: Qt's application object on the offscreen platform first,
// then the UTF-8 locale (Qt's object resets it).
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/base/locale.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::UseUtf8Locale();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// main() of the dialog's tests: Qt's application object on the offscreen platform first,
// then the UTF-8 locale (Qt's object resets it).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/marlune_backup_extractor_dlg.h"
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
  // Closing on a job that had to be abandoned ends the process at once with status 0, which
  // would pass for a test run to its end: here it fails, unless a test asks for the real end.
  start_job_testing::onAbandon = [] {
    std::fputs("closing abandoned a job that did not stop in time\n", stderr);
    std::_Exit(86);
  };
  return RUN_ALL_TESTS();
}

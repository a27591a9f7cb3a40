// The program's entry: Qt's application object first, then the class library's main routine
// on the one application object the program defines.
#include <QApplication>

#include "platform/base/locale.h"
#include "platform/ui/win_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  platform::UseUtf8Locale();  // after Qt's object, which resets the locale
  return platform::AfxWinMain();
}

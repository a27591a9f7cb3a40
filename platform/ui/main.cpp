// The program's entry: Qt's application object first, with Qt's own texts in the desktop's
// language, then the class library's main routine on the one application object the program
// defines.
#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include "platform/base/locale.h"
#include "platform/ui/qt_translations.h"
#include "platform/ui/win_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QTranslator qtTexts;  // removes itself from the application when it goes, before it
  platform::InstallQtTranslations(qtTexts, QLocale::system());
  platform::UseUtf8Locale();  // after Qt's object, which resets the locale
  return platform::AfxWinMain();
}

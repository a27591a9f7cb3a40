// Qt's own texts (the folder picker's, the message boxes' buttons) in the desktop's language,
// as the system dialogs of the platform speak it.
#pragma once

class QLocale;
class QTranslator;

namespace platform {

// Loads Qt's translations ("qtbase") for the locale from Qt's translations folder into
// translator and installs it in the application, which then uses it while translator lives.
// False, and Qt's English kept, when Qt ships none for that language.
bool InstallQtTranslations(QTranslator& translator, const QLocale& locale);

}  // namespace platform

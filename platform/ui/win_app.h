// CWinApp: the application object, and the main routine that runs it.
#pragma once

#include <string>

#include "platform/ui/cmd_target.h"
#include "platform/ui/win_types.h"

namespace platform {

class CWnd;

class CWinApp : public CCmdTarget {
 public:
  // Without a name, the application takes its program's file name without extension.
  explicit CWinApp(const char16_t* appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitApplication();
  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();

  // Keeps the name only: the program stores no settings.
  void SetRegistryKey(const char16_t* key);

  void OnHelp() {}  // there is no help file to open

  CWnd* m_pMainWnd = nullptr;
  std::u16string m_pszAppName;
  std::u16string m_pszRegistryKey;

  DECLARE_MESSAGE_MAP()
};

// The one application object, or null before it is made.
CWinApp* AfxGetApp();
// The application's name, or the program's file name without extension when there is no
// application object.
std::u16string AfxAppName();

// The class library's main routine: runs the application object's start-up, InitInstance,
// and then its message loop when InitInstance returns TRUE. Needs Qt's application object.
int AfxWinMain();

}  // namespace platform

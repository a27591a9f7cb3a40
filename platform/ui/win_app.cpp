/*
 * Keeps the application object in a global that its constructor sets, and runs it. AfxWinMain
 * fills in a missing name from the executable's file name and sets the desktop file name. It then
 * calls InitApplication and InitInstance, ending in ExitInstance when either fails, and otherwise
 * calls Run. The file name comes from the /proc/self/exe link, so it is empty when that link
 * cannot be read.
 */
#include "platform/ui/win_app.h"

#include <QApplication>
#include <filesystem>
#include <system_error>

#include "platform/base/native_path.h"

namespace platform {
namespace {

CWinApp* theApp = nullptr;

std::u16string ProgramName() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return FromNativePath(exe.stem().native());
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char16_t* appName) {
  if (appName) m_pszAppName = appName;
  // A later application object replaces an earlier one.
  theApp = this;
}

CWinApp::~CWinApp() {
  // Clears only its own registration, so destroying an older object leaves a newer one registered.
  if (theApp == this) theApp = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  // Returns when Qt's loop quits; Qt's exit code is dropped and ExitInstance's is returned.
  QApplication::exec();
  return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(const char16_t* key) { m_pszRegistryKey = key ? key : u""; }

CWinApp* AfxGetApp() { return theApp; }

std::u16string AfxAppName() {
  CWinApp* app = AfxGetApp();
  if (app && !app->m_pszAppName.empty()) return app->m_pszAppName;
  return ProgramName();
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  if (app->m_pszAppName.empty()) app->m_pszAppName = ProgramName();
  QGuiApplication::setDesktopFileName(QString::fromStdU16String(ProgramName()));
  if (!app->InitApplication()) return app->ExitInstance();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

}  // namespace platform

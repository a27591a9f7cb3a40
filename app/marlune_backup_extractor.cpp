/*
 * Creates the application object, whose start-up runs the main dialog modally and then returns
 * FALSE, so the program ends once that dialog closes.
 */
#include "app/marlune_backup_extractor.h"

#include "app/marlune_backup_extractor_dlg.h"

using namespace platform;

BEGIN_MESSAGE_MAP(CMarluneBackupExtractorApp, CWinApp)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CMarluneBackupExtractorApp theApplication;

BOOL CMarluneBackupExtractorApp::InitInstance() {
  CWinApp::InitInstance();
  SetRegistryKey(u"应用程序向导生成的本地应用程序");
  CMarluneBackupExtractorDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  return FALSE;
}

// The application object: it runs the main dialog, and the program ends with it.
#pragma once

#include "platform/ui/afxwin.h"

class CMarluneBackupExtractorApp : public platform::CWinApp {
 public:
  CMarluneBackupExtractorApp() = default;
  platform::BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CMarluneBackupExtractorApp theApplication;

// The main dialog: the backup set, the package, the output folder and the password, a
// start button and the log.
#pragma once

#include "platform/ui/afxwin.h"

class CMarluneBackupExtractorDlg : public platform::CDialog {
 public:
  explicit CMarluneBackupExtractorDlg(platform::CWnd* pParent = nullptr);

  // Appends the text at the end of the log and scrolls it into view; adds no line break.
  // From any thread: the whole append runs on the user-interface thread as one unit.
  void AppendLog(const char16_t* text);

 protected:
  platform::HICON m_hIcon;
  platform::CEdit m_editBackupDir;
  platform::CEdit m_editOutputDir;
  platform::CComboBox m_comboApp;
  platform::CEdit m_editPassword;
  platform::CEdit m_editLog;

  void DoDataExchange(platform::CDataExchange* pDX) override;
  platform::BOOL OnInitDialog() override;
  void OnPaint();
  platform::HCURSOR OnQueryDragIcon();

  DECLARE_MESSAGE_MAP()
};

// The main dialog: the backup set, the package, the output folder and the password, a
// start button and the log.
#pragma once

#include <atomic>
#include <functional>

#include "core/fpath.h"
#include "extract/extract_job.h"
#include "platform/ui/afxwin.h"

class CMarluneBackupExtractorDlg : public platform::CDialog, public JobDialog {
 public:
  explicit CMarluneBackupExtractorDlg(platform::CWnd* pParent = nullptr);
  // Stops a running job and waits for it, as WM_DESTROY does: a dialog freed without being
  // destroyed first must not leave the job with its stop flag and latch.
  ~CMarluneBackupExtractorDlg() override;

  // Appends the text at the end of the log and scrolls it into view; adds no line break.
  // On the user-interface thread at once; from a worker the text is handed over and the
  // log takes the texts that have arrived, in order, at screen pace.
  void AppendLog(const char16_t* text) override;
  // Sets the start button's text and state, as one unit on the user-interface thread, after
  // every text logged before.
  void SetStartButton(const char16_t* text, bool enabled) override;

 protected:
  platform::HICON m_hIcon;
  platform::CEdit m_editBackupDir;
  platform::CEdit m_editOutputDir;
  platform::CComboBox m_comboApp;
  platform::CEdit m_editPassword;
  platform::CEdit m_editLog;
  platform::TextBatcher m_logTexts{[this](const char16_t* text) { AppendToLog(text); }};
  // The running job's stop request, and the latch that closing waits on.
  std::atomic<bool> m_stopJob{false};
  platform::WorkerLatch m_workers;

  void DoDataExchange(platform::CDataExchange* pDX) override;
  platform::BOOL OnInitDialog() override;
  // Enter, and Escape or the close box: the dialog closes, and so the program ends.
  void OnOK() override;
  void OnCancel() override;
  void OnPaint();
  platform::HCURSOR OnQueryDragIcon();
  void AppendToLog(const char16_t* text);

  // The backup folder named in its edit when it holds an "App" folder, else empty (and a
  // non-empty text that fails is reported and emptied).
  FPath GetBackupDir();
  void OnEnChangeBackupDir();
  void OnBnClickedStart();
  void OnDestroy();
  void OnBnClickedBrowseBackup();
  void OnBnClickedBrowseOutput();
  void BeginClosing();
  void StopJobAndWait();

  DECLARE_MESSAGE_MAP()
};

namespace start_job_testing {
// Called when closing gives up on a job that did not stop, just before the process ends.
inline std::function<void()> onAbandon;
}  // namespace start_job_testing

// The start button: the inputs checked in order, the item key, the job on its own thread;
// and closing the dialog, while that job runs or a picker is open.
#include <openssl/crypto.h>

#include <chrono>
#include <string>

#include "app/item_key.h"
#include "app/marlune_backup_extractor_dlg.h"
#include "core/output_file.h"
#include "core/text_conversion.h"
#include "platform/base/detached_thread.h"
#include "platform/ui/folder_picker.h"
#include "res/resource.h"

using namespace platform;

namespace {

// How long closing waits for a job to stop. One that stops does so within a chunk or an archive
// block; one that has not by then is stuck inside a single call that may never return.
constexpr std::chrono::milliseconds kStopBound{1500};
static_assert(kStopBound + FOutputFile::kAbandonBound <= std::chrono::seconds(2),
              "closing ends the program within 2 s");

constexpr char16_t kReady[] = u"开始解压";
constexpr char16_t kRunning[] = u"正在解压...";

std::u16string TextOf(const CWnd& wnd) {
  CString text;
  wnd.GetWindowText(text);
  return text.str();
}

}  // namespace

void CMarluneBackupExtractorDlg::OnBnClickedStart() {
  m_editLog.SetWindowText(u"");

  FPath backupDir = GetBackupDir();
  if (backupDir.text.empty()) {
    AfxMessageBox(u"请正确选择备份目录！", MB_OK, 0);
    return;
  }
  std::u16string package = TextOf(m_comboApp);
  if (package.empty()) {
    AfxMessageBox(u"请选择应用类型！", MB_OK, 0);
    return;
  }
  std::string packageName = WideToUtf8(package);
  std::u16string outText = TextOf(m_editOutputDir);
  if (outText.empty()) {
    AfxMessageBox(u"请正确选择解压目录！", MB_OK, 0);
    return;
  }
  FPath outDir = FPath::Verbatim(outText);
  if (!outDir.MakeDirs()) {
    AfxMessageBox(u"创建解压目录失败！", MB_OK, 0);
    return;
  }
  std::u16string password = TextOf(m_editPassword);
  if (password.empty()) {
    AfxMessageBox(u"请填写正确的解压密码！", MB_OK, 0);
    return;
  }
  // The key is derived straight into the job, which alone holds it and wipes it when freed.
  auto* job = new ExtractJob{{},   std::move(outDir), std::move(backupDir), std::move(packageName),
                             this, &m_stopJob};
  DeriveItemKey(password, job->key);
  OPENSSL_cleanse(password.data(), password.size() * sizeof(char16_t));

  CWnd* start = GetDlgItem(IDC_BTN_START);
  start->SetWindowText(kRunning);
  start->EnableWindow(FALSE);

  m_stopJob.store(false);
  m_workers.Begin();
  const bool started = StartDetachedThread([job, workers = &m_workers] {
    RunExtractJob(job);
    workers->End();  // the last touch of the dialog: it may be gone right after
  });
  if (!started) {
    m_workers.End();
    delete job;
    start->SetWindowText(kReady);
    start->EnableWindow(TRUE);
  }
}

// A close stops the running job at once, and the pickers open meanwhile: their loops run
// inside a handler of this dialog, and its own loop cannot end beneath them. What a picker
// answers now is not for a dialog that is closing.
void CMarluneBackupExtractorDlg::BeginClosing() {
  m_stopJob.store(true);
  CloseFolderPickers();
}

void CMarluneBackupExtractorDlg::OnOK() {
  BeginClosing();
  CDialog::OnOK();
}

void CMarluneBackupExtractorDlg::OnCancel() {
  BeginClosing();
  CDialog::OnCancel();
}

// However the dialog goes, a running job must not outlive it: it is asked to stop and
// awaited here, while the worker's window calls are still served. A job stuck inside a call
// that does not return (libarchive on some hostile archives, a read from a share that stopped
// answering) is left where it is: the process ends at once, as it does once its dialog has
// closed, with the hidden file the job was writing removed. Nothing is destroyed first, since
// the worker may still reach the dialog. Status 0, as for any other close: the person asked
// for it, and the program did what it was asked.
void CMarluneBackupExtractorDlg::StopJobAndWait() {
  if (!m_workers.Busy()) return;
  m_stopJob.store(true);
  if (m_workers.Wait(kStopBound)) return;
  if (start_job_testing::onAbandon) start_job_testing::onAbandon();
  FOutputFile::RemoveAllAndExit(0);
}

void CMarluneBackupExtractorDlg::OnDestroy() { StopJobAndWait(); }

CMarluneBackupExtractorDlg::~CMarluneBackupExtractorDlg() { StopJobAndWait(); }

/*
 * Builds the main dialog: it binds its five controls, sets the icon, title and opening log text,
 * draws the icon while minimized, and hands picked folders to the edits. AppendLog only posts text
 * to the batcher, whose callback AppendToLog writes into the log edit. SetStartButton flushes that
 * batcher before it changes the button, so every text logged earlier is on screen first. Typing in
 * or picking the backup folder raises EN_CHANGE, which the message map routes to
 * OnEnChangeBackupDir. Starting and closing are handled by the handlers the map names, not here.
 */
#include "app/marlune_backup_extractor_dlg.h"

#include "app/pick_folder.h"
#include "res/resource.h"

using namespace platform;

// The icon is loaded once here and kept in m_hIcon for the title bar, the minimized drawing and
// the drag cursor.
CMarluneBackupExtractorDlg::CMarluneBackupExtractorDlg(CWnd* pParent)
    : CDialog(IDD_EXTRACTOR_DIALOG, pParent), m_hIcon(LoadIcon(IDR_MAINFRAME)) {}

void CMarluneBackupExtractorDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_EDIT_BACKUP_DIR, m_editBackupDir);
  DDX_Control(pDX, IDC_EDIT_OUTPUT_DIR, m_editOutputDir);
  DDX_Control(pDX, IDC_COMBO_APP, m_comboApp);
  DDX_Control(pDX, IDC_EDIT_PASSWORD, m_editPassword);
  DDX_Control(pDX, IDC_EDIT_LOG, m_editLog);
}

BEGIN_MESSAGE_MAP(CMarluneBackupExtractorDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_BTN_START, &CMarluneBackupExtractorDlg::OnBnClickedStart)
ON_EN_CHANGE(IDC_EDIT_BACKUP_DIR, &CMarluneBackupExtractorDlg::OnEnChangeBackupDir)
ON_BN_CLICKED(IDC_BTN_BROWSE_BACKUP, &CMarluneBackupExtractorDlg::OnBnClickedBrowseBackup)
ON_BN_CLICKED(IDC_BTN_BROWSE_OUTPUT, &CMarluneBackupExtractorDlg::OnBnClickedBrowseOutput)
END_MESSAGE_MAP()

BOOL CMarluneBackupExtractorDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The same icon is used for both sizes: ICON_BIG for the task switcher and ICON_SMALL for the
  // caption.
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  SetWindowText(u"Marlune备份文件解压工具 v1.3 - Tolvane软件 https://tolvane.example.org");
  // Raises the edit's text limit to 0xffffffff so a long run keeps appending instead of stopping
  // at the default limit.
  m_editLog.SendMessage(EM_LIMITTEXT, 0xffffffffu, 0);
  m_editLog.SetWindowText(u"请选择Marlune助手备份的时间戳备份目录并选择应用类型！\r\n");
  return TRUE;
}

void CMarluneBackupExtractorDlg::OnPaint() {
  // Only a minimized dialog is drawn by hand; otherwise the base class paints as usual.
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  CPaintDC dc(this);
  // Has the background behind the icon erased before the icon is drawn over it.
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  int cxIcon = GetSystemMetrics(SM_CXICON);
  int cyIcon = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(&rect);
  // Centres the icon in the client area; the +1 rounds half pixels up, e.g. a width of 33 with a
  // 32-pixel icon gives x = (33 - 32 + 1) / 2 = 1.
  int x = (rect.right - rect.left - cxIcon + 1) / 2;
  int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
  dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CMarluneBackupExtractorDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// Only hands the text to m_logTexts; the edit is written later by AppendToLog, through the
// batcher's callback.
void CMarluneBackupExtractorDlg::AppendLog(const char16_t* text) { m_logTexts.Post(text); }

// On the user-interface thread, with one logged text or several joined.
void CMarluneBackupExtractorDlg::AppendToLog(const char16_t* text) {
  // An empty selection at the very end makes EM_REPLACESEL append, wherever the user had put the
  // caret or selection.
  int length = m_editLog.GetWindowTextLength();
  m_editLog.SendMessage(EM_SETSEL, static_cast<WPARAM>(length), length);
  m_editLog.SendMessage(EM_SCROLLCARET, 0, 0);
  m_editLog.SendMessage(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  // Scrolling down by the full line count brings the last line into view, however far back the log
  // had been scrolled.
  LRESULT lines = m_editLog.SendMessage(EM_GETLINECOUNT, 0, 0);
  m_editLog.SendMessage(EM_LINESCROLL, 0, lines);
}

void CMarluneBackupExtractorDlg::SetStartButton(const char16_t* text, bool enabled) {
  OnUiThread([&] {
    // Flushed first, so texts still waiting in the batcher reach the log before the button
    // changes.
    m_logTexts.Flush();
    CWnd* button = GetDlgItem(IDC_BTN_START);
    button->SetWindowText(text);
    button->EnableWindow(enabled ? TRUE : FALSE);
  });
}

// The folder goes into the edit as the picker gave it; for the backup folder, setting the
// text starts its check and scan at once, also when it is the folder already there.
void CMarluneBackupExtractorDlg::OnBnClickedBrowseBackup() {
  FPath folder = PickFolder();
  if (folder.text.empty()) return;
  m_editBackupDir.SetWindowText(folder.text.c_str());
}

void CMarluneBackupExtractorDlg::OnBnClickedBrowseOutput() {
  FPath folder = PickFolder();
  if (folder.text.empty()) return;
  m_editOutputDir.SetWindowText(folder.text.c_str());
}

// The backup folder's check and the package list built from its item headers.
#include <string>
#include <unordered_set>

#include "app/marlune_backup_extractor_dlg.h"
#include "core/file_stream.h"
#include "extract/backup_file_header.h"
#include "extract/walk_item_files.h"
#include "platform/base/codepage.h"

using namespace platform;

namespace {

constexpr char kPreselected[] = "com.tencent.mm";

// The distinct package names of the set's non-APK items. Only headers are read, one item
// file open at a time. A listing that fails part-way keeps what it gathered.
std::unordered_set<std::string> ScanPackageNames(const FPath& backupDir) {
  std::unordered_set<std::string> names;
  WalkItemFiles(backupDir, [&names](const FPath&, FFileStream& item) {
    BackupFileHeader header;
    if (ReadBackupFileHeader(item, HeaderChecks::TypesOnly, header) && !header.isBaseApk &&
        !header.packageName.empty())
      names.insert(std::move(header.packageName));
    return true;
  });
  return names;
}

std::u16string Utf8ToWide(const std::string& bytes) {
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::u16string wide(std::size_t(n), u'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), wide.data(), n);
  return wide;
}

}  // namespace

FPath CMarluneBackupExtractorDlg::GetBackupDir() {
  CString text;
  m_editBackupDir.GetWindowText(text);
  if (text.IsEmpty()) return {};

  FPath folder = FPath::Verbatim(text.str());
  const char16_t* error = nullptr;
  if (!folder.Exists() || !IsFolder(folder))
    error = u"备份目录无效！";
  else if (!IsFolder(FPath(folder, "App")))
    error = u"备份目录选择错误！";
  if (!error) return folder;

  AfxMessageBox(error, MB_OK);
  // Raises EN_CHANGE once more, nested; that run finds the edit empty and stops.
  m_editBackupDir.SetWindowText(u"");
  return {};
}

void CMarluneBackupExtractorDlg::OnEnChangeBackupDir() {
  FPath folder = GetBackupDir();
  if (folder.text.empty()) return;

  m_comboApp.SendMessage(CB_RESETCONTENT, 0, 0);
  std::unordered_set<std::string> names = ScanPackageNames(folder);
  for (const std::string& name : names) {
    std::u16string wide = Utf8ToWide(name);
    m_comboApp.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  if (!names.contains(kPreselected)) return;

  // Looked up in the finished list, by exact text: a name differing only in case is another.
  const std::u16string wanted = Utf8ToWide(kPreselected);
  for (int i = 0, count = m_comboApp.GetCount(); i < count; ++i) {
    CString entry;
    m_comboApp.GetLBText(i, entry);
    if (entry.str() == wanted) {
      m_comboApp.SendMessage(CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  }
}

#include "platform/ui/folder_picker.h"

#include <QEventLoop>
#include <QFileDialog>

#include "platform/ui/window_internal.h"

namespace platform {
namespace {

FolderPickerHook& Hook() {
  static FolderPickerHook hook;
  return hook;
}

}  // namespace

FolderPickerHook SetFolderPickerHook(FolderPickerHook hook) {
  return std::exchange(Hook(), std::move(hook));
}

std::optional<std::u16string> ShowFolderPicker() {
  if (Hook()) return Hook()();
  QFileDialog dialog;
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setSupportedSchemes({QStringLiteral("file")});  // folders of the file system only
  dialog.setWindowModality(Qt::NonModal);
  dialog.show();
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
  if (dialog.result() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return ToU16(chosen.front());
}

}  // namespace platform

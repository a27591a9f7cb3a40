#include "platform/ui/folder_picker.h"

#include <QEventLoop>
#include <QFileDialog>
#include <vector>

#include "platform/ui/window_internal.h"

namespace platform {
namespace {

FolderPickerHook& Hook() {
  static FolderPickerHook hook;
  return hook;
}

// The pickers whose loops are running, the latest last, and how many times they were all
// closed: a picker open across a closing gives no answer.
struct OpenPickers {
  std::vector<QFileDialog*> dialogs;
  unsigned closings = 0;
};

OpenPickers& Open() {
  static OpenPickers open;
  return open;
}

std::optional<std::u16string> ShowPicker() {
  QFileDialog dialog;
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setSupportedSchemes({QStringLiteral("file")});  // folders of the file system only
  dialog.setWindowModality(Qt::NonModal);
  dialog.show();
  Open().dialogs.push_back(&dialog);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
  std::erase(Open().dialogs, &dialog);
  if (dialog.result() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return ToU16(chosen.front());
}

}  // namespace

FolderPickerHook SetFolderPickerHook(FolderPickerHook hook) {
  return std::exchange(Hook(), std::move(hook));
}

std::optional<std::u16string> ShowFolderPicker() {
  const unsigned closings = Open().closings;
  std::optional<std::u16string> answer = Hook() ? Hook()() : ShowPicker();
  if (Open().closings != closings) return std::nullopt;
  return answer;
}

void CloseFolderPickers() {
  ++Open().closings;
  // Each rejection ends its picker's loop, which returns once the loops above it have.
  const std::vector<QFileDialog*> open = Open().dialogs;
  for (QFileDialog* dialog : open) dialog->reject();
}

}  // namespace platform

/*
 * Wraps the platform folder picker, keeping its answer verbatim and turning no answer into an
 * empty path.
 */
#include "app/pick_folder.h"

#include "platform/ui/folder_picker.h"

FPath PickFolder() {
  FPath result;
  if (std::optional<std::u16string> folder = platform::ShowFolderPicker()) {
    result = FPath::Verbatim(std::move(*folder));
  }
  return result;
}

// The platform's folder picker: a dialog without an owner that chooses one folder of the
// file system.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Shows the picker with the platform's defaults (no title, no start folder) and returns the
// chosen folder's path, or nothing when the user cancels. Runs its own loop until closed;
// other windows stay usable meanwhile. Nothing of the picker outlives the call.
std::optional<std::u16string> ShowFolderPicker();

// Tests answer the picker instead of a person: while a hook is set, ShowFolderPicker calls
// it in place of showing a picker and returns its answer. Returns the hook it replaces.
using FolderPickerHook = std::function<std::optional<std::u16string>()>;
FolderPickerHook SetFolderPickerHook(FolderPickerHook hook);

}  // namespace platform

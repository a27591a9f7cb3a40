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

// Closes every picker that is open as if it was cancelled: each returns nothing, also one
// whose folder was chosen while a later picker's loop still ran above its own. A loop run
// beneath a picker's, as a dialog's is when the picker was opened from one of its buttons,
// can only return once the picker's has.
void CloseFolderPickers();

// Tests answer the picker instead of a person: while a hook is set, ShowFolderPicker calls
// it in place of showing a picker and returns its answer, unless the pickers were closed
// while it ran. Returns the hook it replaces.
using FolderPickerHook = std::function<std::optional<std::u16string>()>;
FolderPickerHook SetFolderPickerHook(FolderPickerHook hook);

}  // namespace platform

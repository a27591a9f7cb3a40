// AfxMessageBox: a modal message box with the application's name as its caption.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/win_types.h"

namespace platform {

// Shows the text with one OK button (MB_OK) and returns the button pressed (IDOK).
int AfxMessageBox(const char16_t* text, UINT type = MB_OK, UINT helpId = 0);

// Tests answer message boxes instead of a person: while a hook is set, AfxMessageBox calls
// it in place of showing a box and returns its answer. Returns the hook it replaces.
using MessageBoxHook = std::function<int(const std::u16string& text, UINT type)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

}  // namespace platform

// The test dialog's template id and control ids.
#pragma once

inline constexpr int kTestDialogId = 500;
inline constexpr int kEditId = 600;
inline constexpr int kButtonId = 601;
inline constexpr int kComboId = 602;
inline constexpr int kUnsortedComboId = 603;
inline constexpr int kLogId = 604;

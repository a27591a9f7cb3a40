// The folder picker of the two "..." buttons.
#pragma once

#include "core/fpath.h"

// The folder the user picks, or an empty path when the user cancels or the picker fails.
FPath PickFolder();

// Closing the dialog as a person does, also from inside real folder pickers opened with its
// "..." buttons.
#pragma once

#include <Qt>
#include <functional>
#include <vector>

#include "platform/ui/afxwin.h"

class QFileDialog;

namespace testing_support {

// Gives the control the focus and presses the key there; Qt::Key_unknown: the close box.
void CloseDialogWith(platform::CDialog& dlg, int focusId, Qt::Key key);

// The folder pickers on screen.
std::vector<QFileDialog*> VisiblePickers();

// Opens count real pickers with the "..." buttons, the backup folder's first and then in turn,
// each from inside the loop of the one before, and calls then with them in the order they
// opened from inside the loop of the last. Returns once the first picker has closed.
void WithPickersOpen(platform::CDialog& dlg, int count,
                     std::function<void(const std::vector<QFileDialog*>&)> then);

}  // namespace testing_support

/*
 * Helpers that close the dialog as a person would, including from inside nested folder pickers.
 * Each picker runs its own modal event loop, so the code never waits on one directly. Instead it
 * queues zero-delay timers that poll VisiblePickers from inside whichever loop is running. Once
 * the wanted count is on screen, it either opens the next picker or calls the test's callback.
 */
#include "tests/app/closing.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "res/resource.h"

namespace testing_support {
namespace {

// Calls then once count pickers are on screen: from inside the loop of the last, the one
// running then.
void WhenPickersOpen(std::size_t count, std::function<void()> then) {
  // A zero-delay timer runs on the next turn of whatever event loop is active, including a
  // picker's modal loop; it re-arms itself until enough pickers show.
  QTimer::singleShot(0, [count, then] {
    if (VisiblePickers().size() < count)
      WhenPickersOpen(count, then);
    else
      then();
  });
}

// Counts down, clicking one more "..." button per step and collecting the pickers in the order
// they opened.
void OpenMore(platform::CDialog& dlg, int count, std::vector<QFileDialog*> open,
              const std::function<void(const std::vector<QFileDialog*>&)>& then) {
  if (count == 0) {
    then(open);
    return;
  }
  // The timer is armed before the click because the click blocks in the new picker's modal loop; a
  // timer set after it would run only once that picker closed.
  WhenPickersOpen(open.size() + 1, [&dlg, count, open, then]() mutable {
    for (QFileDialog* picker : VisiblePickers())
      if (std::find(open.begin(), open.end(), picker) == open.end()) open.push_back(picker);
    OpenMore(dlg, count - 1, open, then);
  });
  // An even number of open pickers picks the backup button and an odd number the output button, so
  // the pickers alternate, starting with backup.
  const int button = open.size() % 2 == 0 ? IDC_BTN_BROWSE_BACKUP : IDC_BTN_BROWSE_OUTPUT;
  QTest::mouseClick(dlg.GetDlgItem(button)->Widget(), Qt::LeftButton);
}

}  // namespace

void CloseDialogWith(platform::CDialog& dlg, int focusId, Qt::Key key) {
  QWidget* target = dlg.GetDlgItem(focusId)->Widget();
  target->setFocus();
  // Key_unknown stands for the close box, so the dialog widget is closed directly.
  if (key == Qt::Key_unknown)
    dlg.Widget()->close();
  else
    QTest::keyClick(target, key);
}

std::vector<QFileDialog*> VisiblePickers() {
  std::vector<QFileDialog*> pickers;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* picker = qobject_cast<QFileDialog*>(w);
    if (picker && picker->isVisible()) pickers.push_back(picker);
  }
  return pickers;
}

void WithPickersOpen(platform::CDialog& dlg, int count,
                     std::function<void(const std::vector<QFileDialog*>&)> then) {
  OpenMore(dlg, count, {}, then);
}

}  // namespace testing_support

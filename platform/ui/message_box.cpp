/*
 * Shows AfxMessageBox on the user-interface thread, so a caller on another thread waits until the
 * box closes. While a test hook is set, the hook gets the text and type instead.
 */
#include "platform/ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/ui_thread.h"
#include "platform/ui/win_app.h"
#include "platform/ui/window_internal.h"
#include "platform/ui/wnd.h"

namespace platform {
namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // The swap runs on the user-interface thread, where AfxMessageBox also reads the hook, so the
  // two never overlap.
  return OnUiThread([&] { return std::exchange(Hook(), std::move(hook)); });
}

int AfxMessageBox(const char16_t* text, UINT type, UINT) {
  // Copied before the hand-over; a null text shows as empty.
  std::u16string message = text ? text : u"";
  return OnUiThread([&]() -> int {
    if (Hook()) return Hook()(message, type);
    CWinApp* app = AfxGetApp();
    // The main window owns the box when there is one; otherwise the box has no owner.
    QWidget* owner = app && app->m_pMainWnd ? app->m_pMainWnd->Widget() : nullptr;
    QMessageBox box(QMessageBox::NoIcon, ToQString(AfxAppName()), ToQString(message),
                    QMessageBox::Ok, owner);
    box.exec();
    return IDOK;
  });
}

}  // namespace platform

// CWnd and the control classes: a window of the dialog, reached through the calls the class
// library offers. Every call may come from any thread; it runs on the user-interface thread.
#pragma once

#include <cstdint>

#include "platform/ui/cmd_target.h"
#include "platform/ui/cstring.h"
#include "platform/ui/win_types.h"

class QWidget;

namespace platform {

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  ~CWnd() override = default;

  // The child window with this id, or null. The pointer stays valid while the window lives.
  CWnd* GetDlgItem(int id) const;

  // Sets the text. On an edit this raises EN_CHANGE to the dialog before it returns, as
  // typing does, also when the text already was the text.
  void SetWindowText(const char16_t* text);
  void GetWindowText(CString& text) const;
  int GetWindowText(char16_t* buffer, int capacity) const;
  int GetWindowTextLength() const;

  // Returns nonzero when the window was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsIconic() const;
  void GetClientRect(LPRECT rect) const;

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // The Qt widget this window is, or null when there is none (for tests and the layer).
  QWidget* Widget() const { return widget_; }
  void Attach(QWidget* widget) { widget_ = widget; }
  void Detach() { widget_ = nullptr; }

 protected:
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnDestroy() {}

 private:
  QWidget* widget_ = nullptr;
};

class CEdit : public CWnd {};

class CComboBox : public CWnd {
 public:
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  void GetLBText(int index, CString& text) const;
  int AddString(const char16_t* text);
  void ResetContent();
};

// The style bits a control was made with (from its dialog template).
std::uint32_t WindowStyle(const QWidget* widget);

}  // namespace platform

// CDialog: a dialog built from a template of the executable's resources.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/wnd.h"

namespace platform {

class CDialog;
class DialogWindow;

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate)
      : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Binds a control member to the dialog's control with that id, on the first exchange.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Builds the window, runs OnInitDialog, shows it and runs its modal loop until
  // EndDialog; then destroys the window. Returns EndDialog's result, -1 when the window
  // could not be made.
  int DoModal();
  // Builds, initializes and shows the window without a loop of its own.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL DestroyWindow();
  void EndDialog(int result);

  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // The control with this id (null when there is none): the member bound to it by
  // DDX_Control, else a window object the dialog keeps for it.
  CWnd* FindControl(int id) const;

 protected:
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  void OnPaint() { CWnd::OnPaint(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  DECLARE_MESSAGE_MAP()

 private:
  friend void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
  friend class DialogWindow;

  struct Control {
    int id;
    QWidget* widget;
    std::unique_ptr<CWnd> wnd;  // the window object GetDlgItem gives while none is bound
    CWnd* bound = nullptr;
  };

  bool BuildWindow();

  UINT templateId_;
  CWnd* parent_;
  DialogWindow* window_ = nullptr;  // owned; deleted by DestroyWindow
  std::vector<Control> controls_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
};

}  // namespace platform

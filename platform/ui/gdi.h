// Icons, painting and system metrics, as far as the dialog paints its minimized icon.
#pragma once

#include "platform/ui/win_types.h"

class QIcon;
class QPainter;
class QWidget;

namespace platform {

class CWnd;

// An icon of the executable's resources, loaded once and kept for the program's life (as
// Windows keeps a shared icon); null when there is none.
HICON LoadIcon(int id);
const QIcon& IconOf(HICON icon);

class CDC {
 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC() = default;

  HDC GetSafeHdc() { return this; }
  BOOL DrawIcon(int x, int y, HICON icon);
  // Null when there is nothing to paint on.
  QPainter* painter() const { return painter_; }

 protected:
  QPainter* painter_ = nullptr;
};

// Painting a window: valid while the window's paint event runs; outside it, a context that
// draws nothing.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
};

int GetSystemMetrics(int index);

}  // namespace platform

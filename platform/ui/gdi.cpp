/*
 * Loads icons from the executable's .ico resources into Qt icons and paints them during a dialog
 * window's paint event. LoadIcon decodes every image of the file and caches the result by id for
 * the process's life, so repeated loads of one id return the same handle. CPaintDC borrows
 * DialogWindow's painter, so DrawIcon draws only while that window paints and returns FALSE
 * elsewhere.
 */
#include "platform/ui/gdi.h"

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <map>
#include <mutex>

#include "platform/ui/dialog_template.h"
#include "platform/ui/window_internal.h"
#include "platform/ui/wnd.h"

namespace platform {

// Wraps the QIcon so that HICON can point to a type that win_types.h declares without Qt.
struct IconObject {
  QIcon icon;
};

HICON LoadIcon(int id) {
  // The lock covers lookup, decoding and insertion, so concurrent calls for one id decode it once
  // and share one handle.
  static std::mutex mutex;
  // Never freed: handles stay valid until the process ends, as shared icons do.
  static auto* loaded = new std::map<int, IconObject*>;
  std::lock_guard lock(mutex);
  if (auto it = loaded->find(id); it != loaded->end()) return it->second;
  std::span<const unsigned char> bytes = FindIconResource(id);
  // A missing resource is not cached, so a later call looks it up again.
  if (bytes.empty()) return nullptr;
  QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  // Each readable image becomes one pixmap of the icon and unreadable ones are skipped; the
  // do-while reads the first image even when there is no next.
  do {
    QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  if (icon.isNull()) return nullptr;
  auto* object = new IconObject{icon};
  (*loaded)[id] = object;
  return object;
}

const QIcon& IconOf(HICON icon) {
  static const QIcon none;
  // A null handle yields an empty icon, so callers need not test for it.
  return icon ? icon->icon : none;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!painter_ || !icon) return FALSE;
  int cx = GetSystemMetrics(SM_CXICON);
  int cy = GetSystemMetrics(SM_CYICON);
  // Drawn at the large-icon size whatever sizes the icon holds; QIcon picks its closest pixmap.
  icon->icon.paint(painter_, QRect(x, y, cx, cy));
  return TRUE;
}

CPaintDC::CPaintDC(CWnd* wnd) {
  // For any window other than a dialog's, or for null, the painter stays null and DrawIcon returns
  // FALSE.
  if (auto* window = dynamic_cast<DialogWindow*>(wnd ? wnd->Widget() : nullptr)) {
    painter_ = window->painter();
  }
}

int GetSystemMetrics(int index) {
  if (index != SM_CXICON && index != SM_CYICON) return 0;
  // Width and height are both the style's large-icon size, or 32 when there is no style.
  return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize) : 32;
}

}  // namespace platform

// What the layer's own files share: the dialog's Qt window, the controls' window
// procedures and text conversions. Not for use outside platform/ui.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/win_types.h"

class QPainter;

namespace platform {

class CDialog;

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

void SetWindowStyle(QWidget* widget, std::uint32_t style);

// The Windows text of a control (a multi-line edit's line breaks as "\r\n").
std::u16string ControlText(const QWidget* widget);
int ControlTextLength(const QWidget* widget);
// Sets the text; false when the text already was the text. An edit raises its change
// notification either way.
bool SetControlText(QWidget* widget, std::u16string_view text);
// The window procedure of a control: the messages edits and combo boxes take.
LRESULT ControlProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog's top-level window: turns Qt's events into the messages the dialog takes.
class DialogWindow : public QDialog {
 public:
  explicit DialogWindow(CDialog* owner);
  CDialog* owner() const { return owner_; }
  QPainter* painter() const { return painter_; }
  void Finish(int result);  // ends the dialog with this result
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CDialog* owner_;
  QPainter* painter_ = nullptr;  // while a paint event runs
  bool finishing_ = false;
};

}  // namespace platform

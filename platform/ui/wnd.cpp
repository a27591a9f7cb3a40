/*
 * Gives CWnd and CComboBox their Windows behaviour on Qt widgets. Each call moves to the
 * user-interface thread through OnUiThread. From there it either works on the widget directly or
 * goes through WindowProc and DefWindowProc to ControlProc, which picks a procedure by the
 * widget's class. For multi-line edits, text, positions, lengths and the limit are given in
 * Windows terms, where a line break is "\r\n" and counts two, and are translated to and from the
 * Qt document, where each line is a block. A widget's style bits and an edit's text limit are kept
 * as dynamic properties on the widget.
 */
#include "platform/ui/wnd.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>

#include "platform/ui/dialog.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/window_internal.h"

namespace platform {
namespace {

// Dynamic property names; a widget without the style property reads as style 0.
constexpr char kStyleProperty[] = "mbeWindowStyle";
constexpr char kLimitProperty[] = "mbeTextLimit";
// The limit EditLimit reports until EM_LIMITTEXT sets one.
constexpr std::uint64_t kDefaultEditLimit = 32767;

// A multi-line edit keeps each line as a block of its document; Windows separates lines
// with "\r\n", two characters where Qt has one.
QString WindowsToQtLines(std::u16string_view text) {
  QString out = ToQString(text);
  // Only the "\r\n" pair needs folding; a lone "\n" is already a line break to Qt.
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}

std::u16string QtToWindowsLines(const QTextDocument* doc) {
  // Raw text separates blocks with QChar::ParagraphSeparator; each separator, and any "\n" inside
  // a block, becomes "\r\n".
  QString raw = doc->toRawText();
  std::u16string out;
  // One extra character per block makes room for each break that widens to two.
  out.reserve(static_cast<std::size_t>(raw.size()) + static_cast<std::size_t>(doc->blockCount()));
  for (QChar c : raw) {
    if (c == QChar::ParagraphSeparator || c == u'\n') {
      out += u"\r\n";
    } else {
      out += c.unicode();
    }
  }
  return out;
}

std::int64_t WindowsLength(const QTextDocument* doc) {
  // characterCount includes one separator per block, the last being the document's closing one.
  // For "ab\ncd", 6 characters and 2 blocks give 6 - 1 + 1 = 6, the length of "ab\r\ncd".
  return std::int64_t{doc->characterCount()} - 1 + (doc->blockCount() - 1);
}

// Windows position (line breaks counting two) to the document's position.
int QtPosition(const QTextDocument* doc, std::int64_t pos) {
  // Out-of-range positions are pinned to the text, so a huge end selects up to the end.
  pos = std::clamp<std::int64_t>(pos, 0, WindowsLength(doc));
  int lo = 0;
  int hi = doc->blockCount() - 1;
  while (lo < hi) {  // last block whose Windows start is at or before pos
    // Rounding mid up keeps lo moving when hi is lo + 1. A block's Windows start is its Qt
    // position plus its block number, one extra per earlier break: in "ab\ncd", block 1 starts at
    // 3 in Qt and 4 in Windows.
    int mid = lo + (hi - lo + 1) / 2;
    if (doc->findBlockByNumber(mid).position() + mid <= pos) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  QTextBlock block = doc->findBlockByNumber(lo);
  // The offset in the block is capped at the block's last text position, so a position on the "\n"
  // of "\r\n" lands at the end of the line. In "ab\r\ncd", position 3 is in block 0 at offset 3,
  // capped to Qt position 2.
  std::int64_t inBlock = pos - (block.position() + lo);
  return block.position() + static_cast<int>(std::min<std::int64_t>(inBlock, block.length() - 1));
}

std::int64_t WindowsPosition(const QTextDocument* doc, int pos) {
  // Adds one for each block before the one that holds pos: Qt position 3 in "ab\ncd" is in block
  // 1, so its Windows position is 4.
  return pos + doc->findBlock(pos).blockNumber();
}

std::uint64_t EditLimit(const QWidget* edit) {
  QVariant v = edit->property(kLimitProperty);
  return v.isValid() ? v.toULongLong() : kDefaultEditLimit;
}

LRESULT MultiLineEditProc(QPlainTextEdit* edit, UINT message, WPARAM wParam, LPARAM lParam) {
  QTextDocument* doc = edit->document();
  switch (message) {
    case EM_GETSEL: {
      QTextCursor c = edit->textCursor();
      // Both ends are Windows positions, each packed into 16 bits by MAKEWPARAM.
      auto start = static_cast<unsigned>(WindowsPosition(doc, c.selectionStart()));
      auto end = static_cast<unsigned>(WindowsPosition(doc, c.selectionEnd()));
      return static_cast<LRESULT>(MAKEWPARAM(start, end));
    }
    case EM_SETSEL: {
      // wParam is read as signed so that -1 reaches the start < 0 test.
      auto start = static_cast<std::int64_t>(static_cast<std::intptr_t>(wParam));
      auto end = static_cast<std::int64_t>(lParam);
      QTextCursor c = edit->textCursor();
      if (start < 0) {
        c.clearSelection();
      } else {
        // Start becomes the anchor and end becomes the cursor, so a start after the end gives a
        // backward selection.
        if (end < 0) end = WindowsLength(doc);
        c.setPosition(QtPosition(doc, start));
        c.setPosition(QtPosition(doc, end), QTextCursor::KeepAnchor);
      }
      // The cursor is a copy, and the selection takes effect only when it is set back.
      edit->setTextCursor(c);
      return 0;
    }
    case EM_SCROLLCARET:
      edit->ensureCursorVisible();
      return 1;
    case EM_REPLACESEL: {
      // lParam carries a null-terminated text, whose "\r\n" pairs become Qt breaks before it is
      // measured.
      QString text = WindowsToQtLines(reinterpret_cast<const char16_t*>(lParam));
      QTextCursor c = edit->textCursor();
      std::int64_t selected =
          WindowsPosition(doc, c.selectionEnd()) - WindowsPosition(doc, c.selectionStart());
      // Room is the limit less the text that stays after the selection is replaced: with a limit
      // of 10, a length of 8 and 2 selected, room is 4.
      std::int64_t room =
          static_cast<std::int64_t>(EditLimit(edit)) - (WindowsLength(doc) - selected);
      // Each "\n" counts two, as its Windows "\r\n" does.
      std::int64_t need = text.size() + text.count(u'\n');
      if (need > room) {  // cut at the limit, a line break counting two
        qsizetype keep = 0;
        // keep stops at the first character that would exceed room. With room 4, "ab\ncd" keeps
        // "ab\n" (1, 2, 4) and cuts at "c"; a negative room keeps nothing.
        for (std::int64_t used = 0; keep < text.size(); ++keep) {
          used += text[keep] == u'\n' ? 2 : 1;
          if (used > room) break;
        }
        text.truncate(keep);
      }
      c.insertText(text);
      edit->setTextCursor(c);
      // A zero wParam marks the replacement as not undoable, so the whole undo history is cleared,
      // earlier steps included.
      if (!wParam) doc->clearUndoRedoStacks();
      return 0;
    }
    case EM_GETLINECOUNT:
      // A document always has at least one block, so an empty edit reports one line.
      return doc->blockCount();
    case EM_LINESCROLL: {
      QScrollBar* h = edit->horizontalScrollBar();
      QScrollBar* v = edit->verticalScrollBar();
      auto chars = static_cast<int>(static_cast<std::intptr_t>(wParam));
      // Horizontal scrolling counts characters as the font's average width in pixels. lParam lines
      // go straight onto the vertical bar, whose steps are lines in a plain text edit.
      h->setValue(h->value() + chars * edit->fontMetrics().averageCharWidth());
      v->setValue(v->value() + static_cast<int>(lParam));
      return 1;
    }
    case EM_LIMITTEXT: {
      // Only the low 32 bits are read, and zero sets the largest limit, 0xffffffff.
      std::uint64_t limit = static_cast<std::uint32_t>(wParam);
      edit->setProperty(kLimitProperty,
                        QVariant::fromValue<qulonglong>(limit ? limit : 0xffffffffu));
      return 0;
    }
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(EditLimit(edit));
    default:
      return 0;
  }
}

LRESULT LineEditProc(QLineEdit* edit, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case EM_GETSEL: {
      // Without a selection both ends are the cursor position. A line edit has no line breaks, so
      // its Qt and Windows positions agree.
      int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
      int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
      return static_cast<LRESULT>(
          MAKEWPARAM(static_cast<unsigned>(start), static_cast<unsigned>(end)));
    }
    case EM_SETSEL: {
      auto start = static_cast<std::intptr_t>(wParam);
      std::intptr_t end = lParam;
      auto length = static_cast<std::intptr_t>(edit->text().size());
      if (start < 0) {
        edit->deselect();
      } else {
        // Negative ends, or ends past the text, become the length, and start is capped at the same
        // bound. setSelection takes a length, so an end before the start selects backwards.
        if (end < 0 || end > length) end = length;
        start = std::min(start, length);
        edit->setSelection(static_cast<int>(start), static_cast<int>(end - start));
      }
      return 0;
    }
    case EM_REPLACESEL:
      // Replaces any selection and inserts at the cursor; a null-terminated text is expected in
      // lParam.
      edit->insert(ToQString(reinterpret_cast<const char16_t*>(lParam)));
      return 0;
    case EM_GETLINECOUNT:
      // A line edit always holds exactly one line.
      return 1;
    case EM_SCROLLCARET:
    case EM_LINESCROLL:
      return 1;
    case EM_LIMITTEXT: {
      std::uint64_t limit = static_cast<std::uint32_t>(wParam);
      // maxLength is an int, so zero or a limit above INT_MAX sets INT_MAX.
      edit->setMaxLength(limit == 0 || limit > INT_MAX ? INT_MAX : static_cast<int>(limit));
      return 0;
    }
    case EM_GETLIMITTEXT:
      return edit->maxLength();
    default:
      return 0;
  }
}

// A sorted list compares without regard to letter case; equal names keep their order.
bool SortsBefore(const QString& a, const QString& b) {
  return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

LRESULT ComboProc(QComboBox* combo, UINT message, WPARAM wParam, LPARAM lParam) {
  auto index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (message) {
    case CB_ADDSTRING: {
      QString text = ToQString(reinterpret_cast<const char16_t*>(lParam));
      int at = combo->count();
      if (WindowStyle(combo) & CBS_SORT) {
        at = 0;
        while (at < combo->count() && !SortsBefore(text, combo->itemText(at))) ++at;
      }
      int current = combo->currentIndex();
      combo->insertItem(at, text);
      // Qt makes the first item added to an empty combo current; resetting the index keeps an
      // unselected list unselected.
      if (current < 0) combo->setCurrentIndex(-1);  // adding selects nothing
      // Returns the index where the text went, which under CBS_SORT need not be the end.
      return at;
    }
    case CB_RESETCONTENT:
      combo->clear();
      return 0;
    case CB_SETCURSEL:
      // Any out-of-range index, -1 included, clears the selection and returns CB_ERR.
      if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
      }
      combo->setCurrentIndex(index);
      return index;
    case CB_GETCURSEL:
      return combo->currentIndex();
    case CB_GETCOUNT:
      return combo->count();
    case CB_GETLBTEXTLEN:
      // The length is in UTF-16 units without the terminator; CB_GETLBTEXT writes one unit more.
      return index >= 0 && index < combo->count() ? combo->itemText(index).size() : CB_ERR;
    case CB_GETLBTEXT: {
      if (index < 0 || index >= combo->count()) return CB_ERR;
      QString text = combo->itemText(index);
      auto* out = reinterpret_cast<char16_t*>(lParam);
      // lParam must have room for CB_GETLBTEXTLEN's length plus the terminator.
      std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), text.size(), out);
      out[text.size()] = u'\0';
      return text.size();
    }
    default:
      return 0;
  }
}

}  // namespace

void SetWindowStyle(QWidget* widget, std::uint32_t style) {
  widget->setProperty(kStyleProperty, QVariant::fromValue<uint>(style));
}

std::uint32_t WindowStyle(const QWidget* widget) {
  // A null widget, or one whose style was never set, has style 0.
  return widget ? widget->property(kStyleProperty).toUInt() : 0;
}

std::u16string ControlText(const QWidget* widget) {
  if (!widget) return {};
  if (auto* e = qobject_cast<const QLineEdit*>(widget)) return ToU16(e->text());
  if (auto* e = qobject_cast<const QPlainTextEdit*>(widget)) return QtToWindowsLines(e->document());
  // A combo gives its current item's text, which is empty while nothing is selected.
  if (auto* c = qobject_cast<const QComboBox*>(widget)) return ToU16(c->currentText());
  if (auto* b = qobject_cast<const QAbstractButton*>(widget)) return ToU16(b->text());
  if (auto* l = qobject_cast<const QLabel*>(widget)) return ToU16(l->text());
  // Any other widget, such as the dialog's window, uses its title as its text.
  return ToU16(widget->windowTitle());
}

int ControlTextLength(const QWidget* widget) {
  if (auto* e = qobject_cast<const QPlainTextEdit*>(widget)) {
    // A multi-line edit is measured from its document without building the text.
    return static_cast<int>(WindowsLength(e->document()));
  }
  return static_cast<int>(ControlText(widget).size());
}

bool SetControlText(QWidget* widget, std::u16string_view text) {
  if (!widget) return false;
  if (ControlText(widget) == text) {
    // An edit notifies its dialog of every setting of its text, the same text included: the
    // same folder chosen again is checked again.
    if (auto* e = qobject_cast<QLineEdit*>(widget)) Q_EMIT e->textChanged(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(widget)) Q_EMIT e->textChanged();
    return false;
  }
  if (auto* e = qobject_cast<QLineEdit*>(widget)) {
    e->setText(ToQString(text));
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(widget)) {
    e->setPlainText(WindowsToQtLines(text));
  } else if (qobject_cast<QComboBox*>(widget)) {
    return false;  // a drop-down list has no text of its own to set
  } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
    b->setText(ToQString(text));
  } else if (auto* l = qobject_cast<QLabel*>(widget)) {
    l->setText(ToQString(text));
  } else {
    widget->setWindowTitle(ToQString(text));
  }
  return true;
}

LRESULT ControlProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
  // Dispatches by widget class; buttons, labels and every other widget answer 0.
  if (auto* e = qobject_cast<QPlainTextEdit*>(widget)) {
    return MultiLineEditProc(e, message, wParam, lParam);
  }
  if (auto* e = qobject_cast<QLineEdit*>(widget)) return LineEditProc(e, message, wParam, lParam);
  if (auto* c = qobject_cast<QComboBox*>(widget)) return ComboProc(c, message, wParam, lParam);
  return 0;
}

CWnd* CWnd::GetDlgItem(int id) const {
  return OnUiThread([&]() -> CWnd* {
    // Only a dialog's own window can look up controls; called on a control, or with no widget, it
    // gives null.
    auto* window = dynamic_cast<DialogWindow*>(widget_);
    return window ? window->owner()->FindControl(id) : nullptr;
  });
}

void CWnd::SetWindowText(const char16_t* text) {
  // A null text sets the empty text.
  OnUiThread([&] { SetControlText(widget_, text ? text : u""); });
}

void CWnd::GetWindowText(CString& text) const {
  text = OnUiThread([&] { return ControlText(widget_); });
}

int CWnd::GetWindowText(char16_t* buffer, int capacity) const {
  if (!buffer || capacity <= 0) return 0;
  std::u16string text = OnUiThread([&] { return ControlText(widget_); });
  // Copies at most capacity - 1 units and always adds the terminator: "abcdef" with a capacity of
  // 4 gives "abc" and returns 3.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = u'\0';
  return static_cast<int>(n);
}

int CWnd::GetWindowTextLength() const {
  return OnUiThread([&] { return widget_ ? ControlTextLength(widget_) : 0; });
}

BOOL CWnd::EnableWindow(BOOL enable) {
  return OnUiThread([&]() -> BOOL {
    if (!widget_) return FALSE;
    // Returns whether the window was disabled before this call, not its new state.
    BOOL wasDisabled = widget_->isEnabled() ? FALSE : TRUE;
    widget_->setEnabled(enable != FALSE);
    return wasDisabled;
  });
}

BOOL CWnd::IsWindowEnabled() const {
  return OnUiThread([&]() -> BOOL { return widget_ && widget_->isEnabled(); });
}

BOOL CWnd::IsIconic() const {
  return OnUiThread([&]() -> BOOL { return widget_ && widget_->isMinimized(); });
}

void CWnd::GetClientRect(LPRECT rect) const {
  OnUiThread([&] {
    *rect = RECT{};
    if (widget_) rect->right = widget_->width(), rect->bottom = widget_->height();
  });
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // From another thread the caller waits for the user-interface thread, as it would for a sent
  // message.
  return OnUiThread([&] { return WindowProc(message, wParam, lParam); });
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The message map answers first; messages it does not handle fall through to DefWindowProc.
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The default procedure is the control's own, and a window without a widget answers 0.
  return widget_ ? ControlProc(widget_, message, wParam, lParam) : 0;
}

// Goes through the virtual DefWindowProc, so a class that overrides it decides what painting does.
void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

int CComboBox::GetCount() const {
  // SendMessage is not const, hence the const_cast; CB_GETCOUNT changes nothing.
  return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCOUNT));
}
int CComboBox::GetCurSel() const {
  return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCURSEL));
}
int CComboBox::SetCurSel(int index) {
  return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}
void CComboBox::GetLBText(int index, CString& text) const {
  text = OnUiThread([&] {
    auto* combo = qobject_cast<QComboBox*>(Widget());
    // Reads the item directly rather than through CB_GETLBTEXT, so no buffer needs sizing; an
    // out-of-range index gives the empty text.
    return combo && index >= 0 && index < combo->count() ? ToU16(combo->itemText(index))
                                                         : std::u16string();
  });
}
int CComboBox::AddString(const char16_t* text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }

}  // namespace platform

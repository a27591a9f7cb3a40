/*
 * Builds a Qt dialog from a dialog template and drives it with Windows-style messages. BuildWindow
 * turns the template into a DialogWindow and its controls, sizes them in dialog units, and wires
 * edits and buttons to send WM_COMMAND through SendMessage. DialogWindow turns Enter, Escape, the
 * close box and painting into messages as well. Create sends WM_INITDIALOG, which runs
 * OnInitDialog and the first UpdateData. DoModal runs a local loop until EndDialog finishes the
 * window and then destroys it, and DestroyWindow detaches the CWnds bound by DDX_Control before
 * deleting the widgets.
 */
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/win_app.h"
#include "platform/ui/window_internal.h"

namespace platform {
namespace {

// Enter together with Ctrl, Alt or Shift is not taken as the dialog's Enter.
bool IsEnter(const QKeyEvent* e) {
  return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
}

// Rounds to the nearest value instead of truncating: MulDiv(10, 7, 4) gives 18 from 17.5, since
// lround rounds halves away from zero.
int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

// Dialog units: a quarter of the font's average character width across, an eighth of its
// height down, the average taken over the Latin letters as Windows takes it.
struct DialogUnits {
  int baseX;
  int baseY;
  explicit DialogUnits(const QFont& font) {
    QFontMetrics fm(font);
    int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The 52 letters are divided by 26, which gives twice the average width, and then halved with
    // rounding up: 338 pixels give 13, then (13 + 1) / 2 = 7.
    baseX = (width / 26 + 1) / 2;
    baseY = fm.height();
  }
  // Example: with baseX 7 and baseY 16, x 20 becomes 35 pixels and cy 14 becomes 28.
  QRect ToPixels(int x, int y, int cx, int cy) const {
    return QRect(MulDiv(x, baseX, 4), MulDiv(y, baseY, 8), MulDiv(cx, baseX, 4),
                 MulDiv(cy, baseY, 8));
  }
};

// Maps a template item's class and style bits to a Qt widget; an unknown class still gets a plain
// widget, so its id and geometry keep working.
QWidget* MakeControl(const DialogItemTemplate& item, QWidget* parent) {
  std::u16string_view kind = item.windowClass;
  QString text = ToQString(item.text ? item.text : u"");
  std::uint32_t style = item.style;
  // Either WS_BORDER or WS_EX_CLIENTEDGE gives an edit a frame.
  bool framed = (style & WS_BORDER) || (item.exStyle & WS_EX_CLIENTEDGE);
  QWidget* w = nullptr;
  if (kind == u"STATIC") {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    w = label;
  } else if (kind == u"EDIT" && (style & ES_MULTILINE)) {
    auto* edit = new QPlainTextEdit(parent);
    // ES_AUTOHSCROLL turns wrapping off, so long lines scroll sideways instead of wrapping.
    edit->setLineWrapMode((style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                   : QPlainTextEdit::WidgetWidth);
    edit->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                            : Qt::ScrollBarAlwaysOff);
    edit->setReadOnly(style & ES_READONLY);
    if (!framed) edit->setFrameShape(QFrame::NoFrame);
    // Tab moves the focus on instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    w = edit;
  } else if (kind == u"EDIT") {
    auto* edit = new QLineEdit(parent);
    if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    edit->setReadOnly(style & ES_READONLY);
    edit->setFrame(framed);
    w = edit;
  } else if (kind == u"BUTTON") {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);  // Enter is the dialog's, as below
    w = button;
  } else if (kind == u"COMBOBOX") {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    w = combo;
  } else {
    w = new QWidget(parent);
  }
  // Stores the style on the widget so that WindowStyle can read it back later, as eventFilter and
  // Create do.
  SetWindowStyle(w, style);
  // Labels keep their default focus policy; other widgets take Tab focus only with WS_TABSTOP and
  // otherwise only click focus.
  if (!qobject_cast<QLabel*>(w)) {
    w->setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  }
  w->setEnabled(!(style & WS_DISABLED));
  return w;
}

}  // namespace

DialogWindow::DialogWindow(CDialog* owner)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      owner_(owner) {}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) {
    // No default push button: Enter clicks the focused push button, else it is OK.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      owner_->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    }
    return;
  }
  // Escape without modifiers is Cancel and is routed like a click on the Cancel button.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    owner_->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    return;
  }
  QWidget::keyPressEvent(event);
}

// A multi-line edit without ES_WANTRETURN leaves Enter to the dialog.
bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only multi-line edits carry this filter; returning true stops the edit from inserting the line
  // break.
  if (event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
    auto* edit = qobject_cast<QPlainTextEdit*>(watched);
    if (edit && !(WindowStyle(edit) & ES_WANTRETURN)) {
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// finishing_ marks a close that comes from done(), so closeEvent lets it through instead of
// turning it into Cancel again.
void DialogWindow::Finish(int result) {
  finishing_ = true;
  done(result);
  finishing_ = false;
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  if (finishing_) {
    QDialog::closeEvent(event);
    return;
  }
  event->ignore();  // the close box is Cancel; OnCancel decides
  owner_->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
}

void DialogWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  // painter_ points at a live painter only while WM_PAINT is handled; outside paintEvent it is
  // null.
  painter_ = &painter;
  owner_->SendMessage(WM_PAINT);
  painter_ = nullptr;
}

// OK and Cancel route to the virtual OnOK and OnCancel; derived dialogs' maps chain to this one.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, &CDialog::OnOK)
ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
  // The derived dialog and its bound members are gone already: only the window is left.
  controls_.clear();
  delete window_;
}

// Fails when the template id is unknown or a window already exists, so a second Create builds
// nothing.
bool CDialog::BuildWindow() {
  const DialogTemplate* t = FindDialogTemplate(static_cast<int>(templateId_));
  if (!t || window_) return false;
  window_ = new DialogWindow(this);
  Attach(window_);
  SetWindowStyle(window_, t->style);

  QFont font = QApplication::font();  // the platform's dialog font stands for MS Shell Dlg
  // The template's font fields override the application font only when they are set.
  if (t->pointSize > 0) font.setPointSize(t->pointSize);
  if (t->italic) font.setItalic(true);
  if (t->weight > 0) font.setWeight(static_cast<QFont::Weight>(t->weight));
  window_->setFont(font);
  DialogUnits units(font);

  QRect frame = units.ToPixels(t->x, t->y, t->cx, t->cy);
  // Only the size is taken from frame here; the position comes from DS_CENTER or from the
  // template's x and y below.
  window_->resize(frame.size());
  window_->setWindowTitle(ToQString(t->caption ? t->caption : u""));
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
  if (t->style & WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (t->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (t->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (t->style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  window_->setWindowFlags(flags);
  window_->setSizeGripEnabled(false);
  // Without WS_THICKFRAME the window is fixed at the template's size.
  if (!(t->style & WS_THICKFRAME)) window_->setFixedSize(frame.size());
  if (t->style & DS_CENTER) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
      QRect area = screen->availableGeometry();
      // Centres the window on the primary screen's available area; with no screen, the window
      // keeps its default position.
      window_->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
  } else {
    window_->move(frame.topLeft());
  }

  QWidget* previousTabStop = nullptr;
  for (const DialogItemTemplate& item : t->items) {
    QWidget* w = MakeControl(item, window_);
    QRect r = units.ToPixels(item.x, item.y, item.cx, item.cy);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // The template's height includes the dropped-down list.
      int closed = combo->sizeHint().height();
      int rowHeight = std::max(1, combo->fontMetrics().height() + 2);
      // Example: a 100-pixel template height, a 24-pixel closed box and 18-pixel rows show (100 -
      // 24) / 18 = 4 items, and never fewer than 1.
      combo->setMaxVisibleItems(std::max(1, (r.height() - closed) / rowHeight));
      r.setHeight(closed);
    }
    w->setGeometry(r);
    if (!(item.style & WS_VISIBLE)) w->hide();
    // Lets the dialog take Enter from multi-line edits, as eventFilter handles it.
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) edit->installEventFilter(window_);

    int id = item.id;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      // The lambda captures this and the id by value; window_ is the context object, so the
      // connection ends when window_ is deleted.
      QObject::connect(edit, &QLineEdit::textChanged, window_, [this, id] {
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), EN_CHANGE));
      });
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
      QObject::connect(edit, &QPlainTextEdit::textChanged, window_, [this, id] {
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), EN_CHANGE));
      });
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      QObject::connect(button, &QPushButton::clicked, window_, [this, id] {
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED));
      });
    }
    // Tab order follows the template's order, counting only WS_TABSTOP items.
    if (item.style & WS_TABSTOP) {
      if (previousTabStop) QWidget::setTabOrder(previousTabStop, w);
      previousTabStop = w;
    }
    // Each control gets its own CWnd wrapper, which FindControl returns until DDX_Control binds a
    // caller's CWnd.
    Control control{item.id, w, std::make_unique<CWnd>()};
    control.wnd->Attach(w);
    controls_.push_back(std::move(control));
  }
  return true;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  parent_ = parent;
  if (!BuildWindow()) return FALSE;
  // If WM_INITDIALOG returns TRUE, the first enabled tab stop gets the focus; FALSE leaves the
  // focus where the handler put it.
  if (SendMessage(WM_INITDIALOG)) {
    for (const Control& c : controls_) {
      if ((WindowStyle(c.widget) & WS_TABSTOP) && c.widget->isEnabled()) {
        c.widget->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
  // OnInitDialog may have destroyed the window, so window_ is checked again; the window is shown
  // only when the template has WS_VISIBLE.
  if (window_ && (WindowStyle(window_) & WS_VISIBLE)) {
    window_->show();
    window_->activateWindow();
  }
  return window_ ? TRUE : FALSE;
}

int CDialog::DoModal() {
  if (!Create(templateId_, parent_)) return -1;
  // The dialog has no owner, so its loop disables no other window: a picker without an
  // owner opened from it leaves it usable, as on Windows.
  int result = IDCANCEL;
  // An invisible or already ended dialog gets no loop; otherwise the loop runs until finished
  // fires from done().
  if (window_ && window_->isVisible()) {
    QEventLoop loop;
    QObject::connect(window_, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
  }
  // IDCANCEL stays only when the window is gone already, destroyed during initialisation.
  if (window_) result = window_->result();
  DestroyWindow();
  return result;
}

BOOL CDialog::DestroyWindow() {
  if (!window_) return FALSE;
  // WM_DESTROY is sent while the controls still exist, so OnDestroy can still read them.
  SendMessage(WM_DESTROY);
  // A destroyed main window is no longer one: message boxes must not take it as their owner.
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  for (Control& c : controls_) {
    // Bound CWnds are detached so that they keep no pointers to widgets deleted with window_.
    if (c.bound) c.bound->Detach();
  }
  controls_.clear();
  delete window_;
  window_ = nullptr;
  Detach();
  return TRUE;
}

void CDialog::EndDialog(int result) {
  // Finish runs through OnUiThread; if the window is already gone by then, nothing happens.
  OnUiThread([&] {
    if (window_) window_->Finish(result);
  });
}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  // Returns TRUE whatever DoDataExchange does, so OnOK's check never stops the dialog from ending.
  return TRUE;
}

CWnd* CDialog::FindControl(int id) const {
  for (const Control& c : controls_) {
    // A CWnd bound by DDX_Control takes precedence over the built-in wrapper; an unknown id gives
    // null.
    if (c.id == id) return c.bound ? c.bound : c.wnd.get();
  }
  return nullptr;
}

BOOL CDialog::OnInitDialog() {
  // Loads member values into the controls (saveAndValidate FALSE) before the dialog is shown.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_INITDIALOG skips the maps and goes straight to the virtual OnInitDialog, whose result
  // decides the initial focus.
  if (message == WM_INITDIALOG) return OnInitDialog();
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  // Commands the dialog does not handle go on to the application, as the class library
  // routes them.
  if (message == WM_COMMAND) {
    CWinApp* app = AfxGetApp();
    if (app && app->OnWndMsg(message, wParam, lParam, &result)) return result;
    return 0;
  }
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lParam);
      // ICON_BIG selects the big slot and any other wParam the small one; the big icon is shown
      // when it is set, and the slot's previous icon is returned.
      HICON& slot = wParam == ICON_BIG ? bigIcon_ : smallIcon_;
      HICON previous = slot;
      slot = icon;
      HICON shown = bigIcon_ ? bigIcon_ : smallIcon_;
      if (window_) window_->setWindowIcon(shown ? IconOf(shown) : QIcon());
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_ICONERASEBKGND: {
      CDC* dc = reinterpret_cast<CDC*>(wParam);
      if (dc && dc->painter() && window_) {
        // Fills the whole window with its palette's background, but only when the DC has a
        // painter.
        dc->painter()->fillRect(window_->rect(), window_->palette().window());
      }
      return 1;
    }
    default:
      return 0;
  }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  if (control.Widget()) return;  // bound on the first exchange only
  // An id that is not in the template is skipped without notice, and control stays unattached.
  for (CDialog::Control& c : pDX->m_pDlgWnd->controls_) {
    if (c.id == id) {
      control.Attach(c.widget);
      c.bound = &control;
      return;
    }
  }
}

}  // namespace platform

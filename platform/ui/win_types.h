// The Windows types, messages, styles and codes that the dialog code uses, with their
// Windows values, so that code written against the class library reads the same here.
#pragma once

#include <cstdint>

namespace platform {

using BOOL = int;
// BOOL is an int and any nonzero value counts as true, so tests compare with FALSE rather than
// TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// HICON points to the object LoadIcon keeps. The type stays incomplete here so this header needs
// no Qt. HCURSOR is the same type.
struct IconObject;  // a loaded icon; see gdi.h
using HICON = IconObject*;
using HCURSOR = HICON;
// A device context handle is the CDC object itself, as CDC::GetSafeHdc returns this.
class CDC;
using HDC = CDC*;

// Every field starts at zero, so RECT{} is the empty rectangle at the origin. GetClientRect fills
// right and bottom with the width and height.
struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
using LPRECT = RECT*;

// Packs two 16-bit values with the low word first: MAKEWPARAM(5, 9) is 0x00090005. Bits above 16
// are dropped, so 70000 becomes 4464.
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xffffu) | ((high & 0xffffu) << 16));
}
// LOWORD and HIWORD undo MAKEWPARAM: LOWORD(0x00090005) is 5 and HIWORD is 9.
constexpr unsigned LOWORD(std::uintptr_t v) { return static_cast<unsigned>(v & 0xffffu); }
constexpr unsigned HIWORD(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xffffu); }

// Window messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;

// Edit control messages.
inline constexpr UINT EM_GETSEL = 0x00B0;
// EM_SETSEL takes the start in wParam and the end in lParam. A negative start removes the
// selection, and a negative end means the end of the text.
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;

// Combo box messages.
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
// What combo box messages return for an index that is out of range.
inline constexpr LRESULT CB_ERR = -1;

// Notification codes carried in WM_COMMAND.
inline constexpr UINT BN_CLICKED = 0;
// WM_COMMAND carries these codes in the high word of wParam and the control id in the low word.
inline constexpr UINT EN_CHANGE = 0x0300;

// Command ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// The id shared by controls that code does not address, such as labels.
inline constexpr int IDC_STATIC = -1;
inline constexpr UINT ID_HELP = 0xE146;

// Message boxes.
inline constexpr UINT MB_OK = 0x0;

// Icons and metrics.
inline constexpr WPARAM ICON_SMALL = 0;
// The values WM_SETICON takes in wParam to choose which icon to set.
inline constexpr WPARAM ICON_BIG = 1;
// Indices for GetSystemMetrics, which gives 0 for any other index.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

// Window styles.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_BORDER = 0x00800000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_GROUP = 0x00020000;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000;
// These share bits with WS_GROUP and WS_TABSTOP. The box meaning applies to a window with a
// caption, and the group and tab-stop meaning to a control.
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;
// DS_SETFONT says the template names a font; DS_CENTER centres the dialog.
inline constexpr std::uint32_t DS_SETFONT = 0x0040;
inline constexpr std::uint32_t DS_FIXEDSYS = 0x0008;
inline constexpr std::uint32_t DS_CENTER = 0x0800;
inline constexpr std::uint32_t SS_LEFT = 0x0000;
// ES_MULTILINE marks the edit whose line breaks read as "\r\n" and count as two characters.
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_PASSWORD = 0x0020;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr std::uint32_t ES_READONLY = 0x0800;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000;
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001;
// CBS_SORT makes CB_ADDSTRING insert in case-insensitive order rather than at the end.
// CBS_DROPDOWNLIST gives a list with no text of its own to set.
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr std::uint32_t CBS_SORT = 0x0100;

}  // namespace platform

// Dialog templates as the executable's resources hold them: the dialog's frame and font,
// then its controls in tab order, with positions and sizes in dialog units.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

struct DialogItemTemplate {
  const char16_t* windowClass;  // u"STATIC", u"EDIT", u"BUTTON" or u"COMBOBOX"
  int id;
  const char16_t* text;
  short x, y, cx, cy;
  std::uint32_t style;
  std::uint32_t exStyle;
};

struct DialogTemplate {
  std::uint32_t style;
  std::uint32_t exStyle;
  short x, y, cx, cy;
  const char16_t* caption;
  const char16_t* fontFace;  // "MS Shell Dlg" stands for the platform's own dialog font
  int pointSize;
  int weight;
  bool italic;
  int charset;
  std::span<const DialogItemTemplate> items;
};

// The executable's resources; the executable defines these (the project's are in res/).
// Null when there is no resource of that id.
const DialogTemplate* FindDialogTemplate(int id);
// The bytes of an icon file (.ico) with all of the icon's images, or an empty span.
std::span<const unsigned char> FindIconResource(int id);

}  // namespace platform

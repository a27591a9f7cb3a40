# Writes the icon file's bytes into a C++ source as the icon resource IDR_MAINFRAME.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from res/mainframe.ico; do not edit.
#include \"platform/ui/dialog_template.h\"
#include \"res/resource.h\"

namespace platform {
namespace {
const unsigned char kMainFrame[] = {
${bytes}};
}  // namespace

std::span<const unsigned char> FindIconResource(int id) {
  if (id == IDR_MAINFRAME) return kMainFrame;
  return {};
}

}  // namespace platform
")

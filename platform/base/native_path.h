// Wide path text to Linux file names (bytes, UTF-8 by convention) and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes of the file name a UTF-16 path text stands for, or nothing when the text holds
// U+0000 (which names no file). Lone surrogates U+DC80..U+DCFF stand for the bytes
// 0x80..0xFF that FromNativePath could not decode, so every name read from a folder
// round-trips exactly; any other unpaired surrogate becomes U+FFFD.
std::optional<std::string> ToNativePath(std::u16string_view text);

// The UTF-16 text of a file name; bytes that are not UTF-8 become U+DC80..U+DCFF.
std::u16string FromNativePath(std::string_view bytes);

}  // namespace platform

/*
 * Keeps paths as UTF-16 text with '/' separators and converts them to native bytes only to touch
 * the file system. Normalize replaces backslashes with '/' and characters that are illegal in
 * names with '_', keeping a leading drive prefix such as "X:". JoinInside builds on Normalize,
 * HasDotDotComponent and Append to join an archive-supplied path below an output folder.
 * File-system queries follow links and report failure as false or an empty result rather than
 * throwing, except for FromAnsi.
 */
#include "core/fpath.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/native_path.h"

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char16_t c) { return c == u'/'; }

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

// Drops the last component and the separators before it. "a/b//c" gives "a/b" and "/a" gives "/".
// "a" gives "", and "//srv/share/x" gives "//srv/share".
std::u16string ParentText(const std::u16string& t) {
  std::size_t rootName = 0;
  if (t.size() >= 2 && IsAsciiLetter(t[0]) && t[1] == u':') {
    rootName = 2;
  } else if (t.size() >= 3 && IsSeparator(t[0]) && IsSeparator(t[1]) && !IsSeparator(t[2])) {
    rootName = 2;
    while (rootName < t.size() && !IsSeparator(t[rootName])) ++rootName;
  }
  std::size_t relative = rootName;
  while (relative < t.size() && IsSeparator(t[relative])) ++relative;
  // Nothing but a root name or separators: there is no parent, so the text is returned as it is.
  if (relative == t.size()) return t;

  std::size_t end = t.size();
  while (end > relative && !IsSeparator(t[end - 1])) --end;  // drop the last component
  while (end > relative && IsSeparator(t[end - 1])) --end;   // and the separators before it
  return t.substr(0, end);
}

bool HasDotDotComponent(std::u16string_view text) {
  // Compares each '/'-separated component with "..". "a/../b" is true; "..." and "a..b" are false.
  for (std::size_t start = 0;;) {
    std::size_t slash = text.find(u'/', start);
    if (text.substr(start, slash - start) == u"..") return true;
    if (slash == std::u16string_view::npos) return false;
    start = slash + 1;
  }
}

FPath JoinInside(const FPath& folder, FPath relative) {
  // Colons first: Normalize keeps the first two characters of "X:..." as they are.
  std::replace(relative.text.begin(), relative.text.end(), u':', u'_');
  relative.Normalize();
  // An empty FPath is returned when the path would climb above folder, so callers must check for
  // empty.
  if (HasDotDotComponent(relative.text)) return {};
  FPath joined = folder;
  // Append drops the leading slashes of relative, so "/etc/x" still lands at folder/etc/x.
  joined.Append(relative);
  return joined;
}

namespace {

std::optional<fs::path> Native(const std::u16string& text) {
  auto bytes = platform::ToNativePath(text);
  if (!bytes) return std::nullopt;
  return fs::path(std::move(*bytes));
}

// The status with links followed; none when it cannot be read.
fs::file_type StatusType(const fs::path& p) {
  std::error_code ec;
  return fs::status(p, ec).type();
}

fs::file_type StatusType(const FPath& path) {
  auto p = Native(path.text);
  return p ? StatusType(*p) : fs::file_type::none;
}

// Creates the folder and all missing folders above it; true only when this call made the
// last one.
bool CreateFolders(const std::u16string& text) {
  auto p = Native(text);
  if (!p) return false;
  // A folder that is already there counts as made.
  if (StatusType(*p) == fs::file_type::directory) return true;
  // A trailing run of separators names no folder of its own.
  std::string s = p->native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  std::error_code ec;
  return fs::create_directories(fs::path(s), ec) && !ec;
}

}  // namespace

FPath::FPath(const FPath& base, const char* name) : text(base.text) { Append(FromAnsi(name)); }

FPath FPath::Verbatim(std::u16string t) {
  FPath path;
  path.text = std::move(t);
  return path;
}

FPath FPath::Normalized(std::u16string t) {
  FPath path = Verbatim(std::move(t));
  path.Normalize();
  return path;
}

FPath FPath::FromUtf8(const char* bytes, std::int32_t count) {
  if (!bytes) return {};
  // A count of 0 makes n zero, and the result is an empty path.
  int n = platform::MultiByteToWideChar(platform::CP_UTF8, 0, bytes, count, nullptr, 0);
  std::u16string wide(std::size_t(n), u'\0');
  if (n > 0) platform::MultiByteToWideChar(platform::CP_UTF8, 0, bytes, count, wide.data(), n);
  return Normalized(std::move(wide));
}

FPath FPath::FromAnsi(const char* t) {
  if (!t || !*t) return {};
  std::size_t length = std::char_traits<char>::length(t);
  if (length > 2147483647u)
    throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  // File names are UTF-8 here, whichever narrow code page the locale names.
  int n = platform::MultiByteToWideChar(platform::CP_UTF8, platform::MB_ERR_INVALID_CHARS, t,
                                        int(length), nullptr, 0);
  // Invalid UTF-8 makes the conversion return 0, and it is reported by throwing rather than by an
  // empty path.
  if (n == 0) throw std::system_error(platform::GetLastError(), std::system_category());
  std::u16string wide(std::size_t(n), u'\0');
  if (platform::MultiByteToWideChar(platform::CP_UTF8, platform::MB_ERR_INVALID_CHARS, t,
                                    int(length), wide.data(), n) == 0)
    throw std::system_error(platform::GetLastError(), std::system_category());
  return Normalized(std::move(wide));
}

FPath& FPath::Normalize() {
  // When the second character is ':', the first two characters are kept as they are. "C:a\\b?"
  // gives "C:a/b_".
  std::size_t start = text.size() >= 2 && text[1] == u':' ? 2 : 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    switch (text[i]) {
      case u'\\':
        text[i] = u'/';
        break;
      case u':':
      case u'*':
      case u'?':
      case u'"':
      case u'<':
      case u'>':
      case u'|':
      case u'\r':
      case u'\n':
        text[i] = u'_';
        break;
      default:
        break;
    }
  }
  return *this;
}

FPath& FPath::Append(const FPath& other) {
  if (other.text.empty()) return *this;
  if (!text.empty() && text.back() != u'/') text.push_back(u'/');
  // Leading slashes of other are skipped. "out" plus "/x/y" gives "out/x/y". An other made only of
  // slashes adds just the separator.
  std::size_t first = other.text.find_first_not_of(u'/');
  if (first != std::u16string::npos) text.append(other.text, first);
  return *this;
}

bool FPath::StripPrefix(const FPath& prefix) {
  // Compares characters, not components: the prefix "out" turns "output" into "put".
  if (!text.starts_with(prefix.text)) return false;
  text.erase(0, prefix.text.size());
  return true;
}

std::string FPath::ToAnsi() const {
  if (text.empty()) return {};
  int n = platform::WideCharToMultiByte(platform::CP_ACP, 0, text.data(), int(text.size()), nullptr,
                                        0, nullptr, nullptr);
  std::string bytes(std::size_t(n), '\0');
  if (n > 0 && platform::WideCharToMultiByte(platform::CP_ACP, 0, text.data(), int(text.size()),
                                             bytes.data(), n, nullptr, nullptr) == 0)
    bytes.clear();
  return bytes;
}

bool FPath::Exists() const {
  if (text.empty()) return false;
  auto type = StatusType(*this);
  // Links are followed, so a link whose target is gone counts as not existing.
  return type != fs::file_type::none && type != fs::file_type::not_found;
}

bool FPath::MakeDirs() const { return !text.empty() && CreateFolders(text); }

bool FPath::MakeParentDirs() const {
  if (text.empty()) return false;
  // As it stands: below the output folder the text is normalized already, and the output
  // folder itself is the person's.
  return Verbatim(ParentText(text)).MakeDirs();
}

fs::directory_iterator FPath::ListDir() const {
  std::error_code ec;
  return ListDir(ec);
}

fs::directory_iterator FPath::ListDir(std::error_code& ec) const {
  ec.clear();
  if (text.empty()) return {};
  auto p = Native(text);
  if (!p) return {};
  const fs::file_status status = fs::status(*p, ec);
  // Such a path names no folder at all; any other failure hides one that may be there.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
      ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::filename_too_long)
    ec.clear();
  // Both a missing folder (ec cleared) and another failure (ec kept) return the end iterator; ec
  // tells them apart.
  if (ec || status.type() != fs::file_type::directory) return {};
  fs::directory_iterator it(*p, ec);
  if (ec) return {};
  return it;
}

bool IsFolder(const FPath& path) { return StatusType(path) == fs::file_type::directory; }

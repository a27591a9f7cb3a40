// FPath: the one path type. Its text is UTF-16. Text from inside a backup is normalized (see
// Normalize); a folder a person gave, and a name as a folder listing gives it, is taken as it
// stands: on Linux ":", "*", "\\" and the rest are ordinary name characters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

class FPath {
 public:
  std::u16string text;

  FPath() = default;
  FPath(const FPath& base, const char* name);  // base, then FromAnsi(name) appended

  FPath(const FPath&) = default;
  FPath(FPath&&) noexcept = default;
  FPath& operator=(const FPath&) = default;
  FPath& operator=(FPath&&) noexcept = default;

  // A person's text (typed, pasted, picked) or a listed name: nothing replaced.
  static FPath Verbatim(std::u16string text);
  // Text from inside a backup (an item's path, an archive entry's name): normalized.
  static FPath Normalized(std::u16string text);
  // Both normalize: they serve the backup's text and the program's own names.
  static FPath FromUtf8(const char* bytes, std::int32_t count);
  // Throws std::system_error when the text is not valid in the file-system code page.
  static FPath FromAnsi(const char* text);

  // Backslashes become "/"; : * ? " < > | CR LF become "_", except in a leading "X:".
  FPath& Normalize();
  FPath& Append(const FPath& other);
  bool StripPrefix(const FPath& prefix);
  std::string ToAnsi() const;

  bool Exists() const;
  bool MakeDirs() const;
  bool MakeParentDirs() const;
  // Entries yield "<folder>/<name>"; never throws, but advancing may.
  std::filesystem::directory_iterator ListDir() const;
  // The same; ec tells a folder that could not be listed, or whose status could not be read,
  // from a path that names no folder (missing, a file, a link to nothing), which gives no
  // entries with ec clear.
  std::filesystem::directory_iterator ListDir(std::error_code& ec) const;

  friend bool operator==(const FPath&, const FPath&) = default;
};

// The file-system status with links followed: false also when it cannot be read.
bool IsFolder(const FPath& path);

// The text of the folder that holds a path, by the file-system path grammar ("X:" and
// "//server" are root names), worked on text alone so that the same text has the same parent
// everywhere. Only "/" separates: a "\\" can only come from a person's folder, where it is part
// of a name. MakeParentDirs makes this folder.
std::u16string ParentText(const std::u16string& text);

// True when a component of text, taken between "/" characters (and before the first and after
// the last of them), is exactly "..": such a path would climb out of the folder it is joined to.
bool HasDotDotComponent(std::u16string_view text);

// folder joined with relative (text from inside a backup), or the empty path when relative
// climbs out (a ".." component). Every colon of the joined part becomes "_", a leading
// drive-like one too, which Normalize keeps: below the output folder no part is a drive.
FPath JoinInside(const FPath& folder, FPath relative);

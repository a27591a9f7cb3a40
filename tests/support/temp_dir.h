// A fresh folder per test, removed afterwards unless the test failed (kept for a look).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/fpath.h"

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder, or a path below it, as an FPath.
  FPath fpath(std::string_view relative = {}) const;

 private:
  std::filesystem::path path_;
};

// Whole-file helpers; WriteFile makes missing parent folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// UTF-8 <-> UTF-16 for assertions, independent of the code under test.
std::u16string U16(std::string_view utf8);
std::string U8(std::u16string_view utf16);

}  // namespace testing_support

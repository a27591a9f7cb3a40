// Writes item files as a backup set holds them: 4 bytes, the JSON length as 8 characters, the
// JSON text, the payload. The payload is written as given (encrypting it is the caller's, or
// backup_set.h's, business), so malformed files are as easy to make as good ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// The keys of a well-formed header; Json() renders them.
struct ItemFields {
  std::string packageName = "com.example.app";
  std::string path = "/data/user/0/com.example.app/files/a.txt";
  std::uint64_t length = 0;
  bool isBaseApk = false;
  bool zipInfo = false;  // adds "zipInfo": {} (an archive item)
  int fileType = 1;
  std::string md5 = "d41d8cd98f00b204e9800998ecf8427e";

  std::string Json() const;
};

// The 8-character length field for n, zero-padded.
std::string LengthField(std::uint64_t n);

// The bytes of an item file. lengthField replaces the computed one when given (any text; it
// is not padded or cut).
std::string ItemFileBytes(std::string_view json, std::string_view payload,
                          std::optional<std::string_view> lengthField = std::nullopt);

void WriteItemFile(const std::filesystem::path& file, std::string_view json,
                   std::string_view payload,
                   std::optional<std::string_view> lengthField = std::nullopt);

}  // namespace testing_support

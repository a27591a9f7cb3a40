// Builds backup sets on disk for the engine's and the dialog's tests: a folder with an "App"
// sub-folder of item files whose payloads are really encrypted (AES-128-ECB under the key the
// dialog derives from the password, the plain tail left as it is).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/item_file.h"

namespace testing_support {

// The item key: the first 16 lower-case hex digits of SHA-256 of the UTF-8 password.
std::string DeriveItemKey(std::string_view password);

// The payload of an item: whole 16-byte blocks encrypted with AES-128-ECB under key (16 bytes),
// the last size % 16 bytes as they are.
std::string EncryptPayload(std::string_view key, std::string_view plain);

class BackupSet {
 public:
  static constexpr std::string_view kPassword = "backup password";

  // Makes root and root/App.
  explicit BackupSet(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path app() const { return root_ / "App"; }
  const std::string& key() const { return key_; }

  // An item file App/<name> whose payload decrypts to plain; fields.length is set to its size.
  std::filesystem::path AddItem(const std::string& name, ItemFields fields, std::string_view plain);
  // A single-file item of the default package at the Android path.
  std::filesystem::path AddFile(const std::string& name, const std::string& androidPath,
                                std::string_view content);
  // An archive item ("zipInfo" set) of the default package whose payload is archive.
  std::filesystem::path AddArchive(const std::string& name, std::string_view archive);
  // Any bytes at App/<name> (malformed items, folders' contents...).
  std::filesystem::path AddRaw(const std::string& name, std::string_view bytes);

 private:
  std::filesystem::path root_;
  std::string key_;
};

}  // namespace testing_support

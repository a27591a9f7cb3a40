/*
 * Produces the encrypted item files. DeriveItemKey hashes the password into the hex key that
 * BackupSet keeps for its whole life, and EncryptPayload encrypts only whole blocks. AddItem
 * writes the JSON fields and the payload through WriteItemFile; AddFile and AddArchive fill in the
 * fields for the two item kinds, while AddRaw writes bytes with neither.
 */
#include "tests/support/backup_set.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace testing_support {

std::string DeriveItemKey(std::string_view password) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  // 8 digest bytes give 16 hex characters, used directly as the 16 key bytes of AES-128.
  for (int i = 0; i < 8; ++i) {
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 15];
  }
  return key;
}

std::string EncryptPayload(std::string_view key, std::string_view plain) {
  if (key.size() != 16) throw std::invalid_argument("AES-128 takes a 16-byte key");
  // Rounded down to whole blocks: 37 bytes give 32 to encrypt and 5 left plain.
  const std::size_t whole = plain.size() - plain.size() % 16;
  // Room for any output the cipher may write.
  std::string out(plain.size() + 16, '\0');
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  int n = 0;
  // Under 16 bytes nothing is encrypted: n stays 0 and the whole input is appended unchanged.
  if (whole > 0) {
    if (EVP_EncryptInit(ctx.get(), EVP_aes_128_ecb(),
                        reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(plain.data()), int(whole)) != 1)
      throw std::runtime_error("encryption failed");
  }
  // Keeps only the n encrypted bytes before the plain tail is added.
  out.resize(std::size_t(n));
  out.append(plain.substr(whole));
  return out;
}

BackupSet::BackupSet(std::filesystem::path root)
    : root_(std::move(root)), key_(DeriveItemKey(kPassword)) {
  std::filesystem::create_directories(app());
}

std::filesystem::path BackupSet::AddItem(const std::string& name, ItemFields fields,
                                         std::string_view plain) {
  // The length always comes from the payload, whatever the caller set.
  fields.length = plain.size();
  auto file = app() / name;
  WriteItemFile(file, fields.Json(), EncryptPayload(key_, plain));
  return file;
}

std::filesystem::path BackupSet::AddFile(const std::string& name, const std::string& androidPath,
                                         std::string_view content) {
  ItemFields fields;
  fields.path = androidPath;
  return AddItem(name, fields, content);
}

std::filesystem::path BackupSet::AddArchive(const std::string& name, std::string_view archive) {
  ItemFields fields;
  fields.path = "/data/user/0/com.example.app";
  fields.zipInfo = true;
  return AddItem(name, fields, archive);
}

std::filesystem::path BackupSet::AddRaw(const std::string& name, std::string_view bytes) {
  auto file = app() / name;
  WriteFile(file, bytes);
  return file;
}

}  // namespace testing_support

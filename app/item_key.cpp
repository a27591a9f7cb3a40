#include "app/item_key.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "core/text_conversion.h"

void DeriveItemKey(const std::u16string& password, std::string& key) {
  std::string bytes = WideToUtf8(password);
  unsigned char digest[SHA256_DIGEST_LENGTH] = {};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  // Sized before a character is written: growing it character by character would leave the
  // first ones in the inline buffer it outgrew, where nothing wipes them.
  OPENSSL_cleanse(key.data(), key.size());
  key.resize(16);
  for (std::size_t i = 0; i < 8; ++i) {
    key[2 * i] = kHex[digest[i] >> 4];
    key[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  OPENSSL_cleanse(digest, sizeof digest);
}

std::string DeriveItemKey(const std::u16string& password) {
  std::string key;
  DeriveItemKey(password, key);
  return key;
}

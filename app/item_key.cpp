#include "app/item_key.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "core/text_conversion.h"

std::string DeriveItemKey(const std::u16string& password) {
  std::string bytes = WideToUtf8(password);
  unsigned char digest[SHA256_DIGEST_LENGTH] = {};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 8; ++i) {
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 0x0F];
  }
  // Nothing of the password stays behind in memory we release.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  OPENSSL_cleanse(digest, sizeof digest);
  return key;
}

// FDecryptor: streaming decryption over OpenSSL's EVP interface, block padding off. A failing
// call hands back no bytes and leaves an error code in status; nothing throws.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class FDecryptor {
 public:
  // Decrypted bytes handed back: valid until the next Update or the decryptor's end. The empty
  // view has a null pointer and count 0.
  using View = std::span<const std::uint8_t>;
  // Sees the decrypted bytes before they are handed back; false refuses them.
  using DataCallback = std::function<bool(const std::uint8_t* data, std::uint64_t count)>;

  enum Status : std::int32_t {
    kOk = 0,
    kDataRefused = 2,
    kUpdateFailed = 5,
    kFinalFailed = 6,
    kData2Refused = 8,
    kFinalAgain = 9,
  };

  // key holds at least the cipher's key length in bytes; iv may be empty. A failed set-up
  // prints its diagnostic line and leaves the decryptor uninitialised (status stays 0).
  FDecryptor(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv);
  FDecryptor(const FDecryptor&) = delete;
  FDecryptor& operator=(const FDecryptor&) = delete;

  // count must stay below 2^31 (OpenSSL's counts are int).
  View Update(const void* data, std::uint64_t count);
  View Final();

  struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
  };

  const EVP_CIPHER* cipher;
  std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx;
  bool finished = false;
  std::vector<std::uint8_t> outBuffer;  // resized per call, so equal chunks allocate once
  std::int32_t status = kOk;
  DataCallback onData;
  DataCallback onData2;

 private:
  View HandBack(const DataCallback& first, int count);
};

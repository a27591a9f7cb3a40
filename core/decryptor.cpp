/*
 * Decrypts a stream in pieces through one OpenSSL cipher context that the constructor sets up.
 * Each Update decrypts into outBuffer, and Final flushes whatever the context held back. Both pass
 * their output through HandBack, which shows it to onData, then onData2, and returns a view into
 * outBuffer. Failures set status and return an empty view.
 */
#include "core/decryptor.h"

#include <cstdio>
#include <limits>

namespace {

constexpr std::size_t kGcmIvLength = 12;

bool IsGcm(const EVP_CIPHER* cipher) {
  return cipher && (cipher == EVP_aes_128_gcm() || cipher == EVP_aes_192_gcm() ||
                    cipher == EVP_aes_256_gcm());
}

const unsigned char* Bytes(std::string_view s) {
  return s.empty() ? nullptr : reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

FDecryptor::FDecryptor(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv)
    : cipher(cipher), ctx(EVP_CIPHER_CTX_new()) {
  const EVP_CIPHER* initCipher = cipher;
  // GCM takes its IV length before the IV itself. The first init only picks the cipher, the ctrl
  // sets the length, and a null initCipher makes the second init keep both while adding the key
  // and IV.
  if (IsGcm(cipher) && iv.size() != kGcmIvLength) {
    if (EVP_DecryptInit(ctx.get(), cipher, nullptr, nullptr) != 1) {
      std::printf("decrypt init err. \n");
      return;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, int(iv.size()), nullptr) != 1) {
      std::printf("set gcm ivlen err. \n");
      return;
    }
    initCipher = nullptr;
  }
  // OpenSSL reads as many key bytes as the cipher wants: a shorter key would be read past its end.
  const bool keyFits = cipher && key.size() >= std::size_t(EVP_CIPHER_get_key_length(cipher));
  if (!keyFits || EVP_DecryptInit(ctx.get(), initCipher, Bytes(key), Bytes(iv)) != 1) {
    std::printf("decrypt init err. \n");
    return;
  }
  // With padding off, data that ends inside a block makes Final fail instead of being stripped.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  finished = false;
  status = kOk;
}

FDecryptor::View FDecryptor::Update(const void* data, std::uint64_t count) {
  if (!data || count == 0) return {};
  const int blockSize = cipher ? EVP_CIPHER_get_block_size(cipher) : 1;
  if (!ctx || count > std::uint64_t(std::numeric_limits<int>::max() - blockSize)) {
    status = kUpdateFailed;
    return {};
  }
  // OpenSSL can write up to one block more than the input. With a 16-byte block and count 100, the
  // buffer holds 116; 96 bytes come out and 4 wait for more input.
  outBuffer.resize(count + std::size_t(blockSize));
  int outCount = 0;
  if (EVP_DecryptUpdate(ctx.get(), outBuffer.data(), &outCount,
                        static_cast<const unsigned char*>(data), int(count)) != 1) {
    status = kUpdateFailed;
    return {};
  }
  return HandBack(onData, outCount);
}

FDecryptor::View FDecryptor::Final() {
  if (finished) {
    status = kFinalAgain;
    return {};
  }
  // Set before the call, so a second Final is refused even after this one fails. onData sees only
  // this last output, while onData2 stays set.
  finished = true;
  const DataCallback first = std::move(onData);
  onData = nullptr;
  // OpenSSL may write up to one block here, before looking at what is pending.
  const int blockSize = cipher ? EVP_CIPHER_get_block_size(cipher) : 1;
  if (outBuffer.size() < std::size_t(blockSize)) outBuffer.resize(std::size_t(blockSize));
  int outCount = 0;
  if (!ctx || EVP_DecryptFinal(ctx.get(), outBuffer.data(), &outCount) != 1) {
    status = kFinalFailed;
    return {};
  }
  return HandBack(first, outCount);
}

FDecryptor::View FDecryptor::HandBack(const DataCallback& first, int count) {
  if (count <= 0) return {};
  // A refusal by onData stops here, so onData2 never sees those bytes.
  if (first && !first(outBuffer.data(), std::uint64_t(count))) {
    status = kDataRefused;
    return {};
  }
  if (onData2 && !onData2(outBuffer.data(), std::uint64_t(count))) {
    status = kData2Refused;
    return {};
  }
  return View(outBuffer.data(), std::size_t(count));
}

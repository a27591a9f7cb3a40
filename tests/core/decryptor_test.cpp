/*
 * Tests FDecryptor, which wraps an OpenSSL decryption context: each Update hands back a View into
 * its reused outBuffer holding the plaintext made so far, Final flushes what is pending, and
 * status keeps a failure code that later successful calls do not clear. The onData and onData2
 * callbacks see each plaintext piece and can refuse it, which sets its own code. Make captures the
 * constructor's standard output so set-up failures can be checked by their printed line. The
 * interposed EVP_CIPHER_CTX_ctrl below counts IV-length controls, showing when GCM set-up asks
 * OpenSSL to change the IV length.
 */
#include "core/decryptor.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Reset before each construction it measures, so a count holds only that constructor's controls.
std::atomic<int> gSetIvLengthCalls{0};

}  // namespace

// Counts the IV-length controls the decryptor makes, then hands the call to OpenSSL.
extern "C" int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
  using Ctrl = int (*)(EVP_CIPHER_CTX*, int, int, void*);
  // RTLD_NEXT finds the next definition after this one, OpenSSL's, so every control still takes
  // effect; the static local looks it up once.
  static const auto real = reinterpret_cast<Ctrl>(dlsym(RTLD_NEXT, "EVP_CIPHER_CTX_ctrl"));
  // Only IV-length controls are counted; all other types pass straight through.
  if (type == EVP_CTRL_AEAD_SET_IVLEN) ++gSetIvLengthCalls;
  return real(ctx, type, arg, ptr);
}

namespace {

// Two hex digits make one byte; a lone trailing digit is dropped, since the loop needs i + 1 <
// size: "2b7" gives one byte.
std::string Hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

std::string Text(FDecryptor::View v) { return std::string(v.begin(), v.end()); }

// NIST SP 800-38A, F.1.1 ECB-AES128.Encrypt (read backwards: decryption).
const std::string kKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kPlain[] = {
    Hex("6bc1bee22e409f96e93d7e117393172a"),
    Hex("ae2d8a571e03ac9c9eb76fac45af8e51"),
    Hex("30c81c46a35ce411e5fbc1191a0a52ef"),
    Hex("f69f2445df4f9b17ad2b417be66c3710"),
};
const std::string kCipher[] = {
    Hex("3ad77bb40d7a3660a89ecaf32466ef97"),
    Hex("f5d3d58503b9699de785895a96fdbaaf"),
    Hex("43b1cd7f598ece23881b00e3ed030688"),
    Hex("7b0c785e27e8ad3f8223207104725dd4"),
};
// Four 16-byte blocks, 64 bytes in all.
const std::string kAllPlain = kPlain[0] + kPlain[1] + kPlain[2] + kPlain[3];
const std::string kAllCipher = kCipher[0] + kCipher[1] + kCipher[2] + kCipher[3];

struct Run {
  FDecryptor::View view;
  std::string out;
};

// Constructs with standard output captured, so diagnostic lines can be checked.
std::unique_ptr<FDecryptor> Make(std::string* out, const EVP_CIPHER* cipher, std::string_view key,
                                 std::string_view iv) {
  testing::internal::CaptureStdout();
  auto d = std::make_unique<FDecryptor>(cipher, key, iv);
  // Flushing first moves any buffered printf output into the capture before it is read.
  std::fflush(stdout);
  *out = testing::internal::GetCapturedStdout();
  return d;
}

TEST(FDecryptorTest, KnownAnswersBlockByBlockAndTogether) {
  FDecryptor oneByOne(EVP_aes_128_ecb(), kKey, "");
  // Each 16-byte Update gives its block at once, so no block is held back for Final.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Text(oneByOne.Update(kCipher[i].data(), 16)), kPlain[i]);
  EXPECT_TRUE(oneByOne.Final().empty());
  EXPECT_EQ(oneByOne.status, 0);

  FDecryptor together(EVP_aes_128_ecb(), kKey, "");
  EXPECT_EQ(Text(together.Update(kAllCipher.data(), kAllCipher.size())), kAllPlain);
  auto last = together.Final();
  // Final with nothing pending gives a null, zero-length view.
  EXPECT_EQ(last.data(), nullptr);
  EXPECT_EQ(last.size(), 0u);
  EXPECT_EQ(together.status, 0);
}

TEST(FDecryptorTest, EverySplitGivesTheSamePlaintext) {
  const std::size_t n = kAllCipher.size();
  // All cut points a ≤ b in 0..64, empty pieces included: 65 × 66 / 2 = 2145 runs.
  for (std::size_t a = 0; a <= n; ++a) {
    for (std::size_t b = a; b <= n; ++b) {
      FDecryptor d(EVP_aes_128_ecb(), kKey, "");
      std::string out;
      for (auto [from, to] : {std::pair{std::size_t{0}, a}, {a, b}, {b, n}})
        out += Text(d.Update(kAllCipher.data() + from, to - from));
      out += Text(d.Final());
      ASSERT_EQ(out, kAllPlain) << a << ' ' << b;
      ASSERT_EQ(d.status, 0);
    }
  }
}

TEST(FDecryptorTest, PendingPartialBlockFailsFinalAndIsLost) {
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  // 20 bytes are one full block plus 4 pending; Final cannot make a block of 4, so they are lost.
  std::string twenty = kAllCipher.substr(0, 20);
  EXPECT_EQ(Text(d.Update(twenty.data(), twenty.size())), kPlain[0]);
  EXPECT_TRUE(d.Final().empty());
  EXPECT_EQ(d.status, FDecryptor::kFinalFailed);
}

TEST(FDecryptorTest, InputShorterThanABlockHandsBackNothing) {
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  // 15 bytes stay pending; the 16th byte completes the first block.
  auto v = d.Update(kAllCipher.data(), 15);
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(Text(d.Update(kAllCipher.data() + 15, 1)), kPlain[0]);
}

TEST(FDecryptorTest, FinalTwiceAndFinalAlone) {
  FDecryptor alone(EVP_aes_128_ecb(), kKey, "");
  EXPECT_TRUE(alone.Final().empty());
  EXPECT_EQ(alone.status, 0);
  // Only the second Final sets kFinalAgain.
  EXPECT_TRUE(alone.Final().empty());
  EXPECT_EQ(alone.status, FDecryptor::kFinalAgain);
}

TEST(FDecryptorTest, EmptyInputTouchesNothing) {
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  // A null pointer or a zero count both return empty without allocating outBuffer.
  EXPECT_TRUE(d.Update(nullptr, 16).empty());
  EXPECT_TRUE(d.Update(kAllCipher.data(), 0).empty());
  EXPECT_TRUE(d.outBuffer.empty());
  EXPECT_EQ(d.status, 0);
}

TEST(FDecryptorTest, AFailedUpdateLeavesItsCodeBehindLaterSuccess) {
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  // An input too large for OpenSSL's int count fails without reaching it.
  EXPECT_TRUE(d.Update(kAllCipher.data(), std::uint64_t{1} << 31).empty());
  EXPECT_EQ(d.status, FDecryptor::kUpdateFailed);
  EXPECT_EQ(Text(d.Update(kCipher[0].data(), 16)), kPlain[0]);
  // The earlier code stays even though this Update succeeded.
  EXPECT_EQ(d.status, FDecryptor::kUpdateFailed);
}

TEST(FDecryptorTest, RefusingCallbacks) {
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  int calls = 0;
  d.onData = [&](const std::uint8_t*, std::uint64_t count) {
    ++calls;
    EXPECT_EQ(count, 16u);
    return false;
  };
  EXPECT_TRUE(d.Update(kCipher[0].data(), 16).empty());
  EXPECT_EQ(d.status, FDecryptor::kDataRefused);
  // onData is cleared after refusing, and calls stays 1, so Final does not call it again.
  EXPECT_TRUE(d.Final().empty());
  EXPECT_FALSE(d.onData);
  EXPECT_EQ(calls, 1);

  FDecryptor second(EVP_aes_128_ecb(), kKey, "");
  std::string seen;
  second.onData = [&](const std::uint8_t* p, std::uint64_t n) {
    seen.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  // onData runs first and gets the block; onData2's refusal then sets kData2Refused.
  second.onData2 = [](const std::uint8_t*, std::uint64_t) { return false; };
  EXPECT_TRUE(second.Update(kCipher[1].data(), 16).empty());
  EXPECT_EQ(second.status, FDecryptor::kData2Refused);
  EXPECT_EQ(seen, kPlain[1]);
}

TEST(FDecryptorTest, EqualChunksAllocateTheBufferOnce) {
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  std::string chunk = kAllCipher + kAllCipher;
  // 128 bytes; the pointer stays equal across same-sized Updates, so outBuffer grows once.
  auto first = d.Update(chunk.data(), chunk.size());
  const auto* buffer = d.outBuffer.data();
  for (int i = 0; i < 5; ++i) {
    auto v = d.Update(chunk.data(), chunk.size());
    EXPECT_EQ(v.data(), buffer);
    EXPECT_EQ(Text(v), kAllPlain + kAllPlain);
  }
  EXPECT_EQ(first.data(), buffer);
}

TEST(FDecryptorTest, SetUpFailuresPrintTheirLine) {
  std::string out;
  auto noCipher = Make(&out, nullptr, kKey, "");
  EXPECT_EQ(out, "decrypt init err. \n");
  // A failed set-up leaves status at 0 until the first Update fails with kUpdateFailed.
  EXPECT_EQ(noCipher->status, 0);
  EXPECT_TRUE(noCipher->Update(kAllCipher.data(), 16).empty());
  EXPECT_EQ(noCipher->status, FDecryptor::kUpdateFailed);

  auto shortKey = Make(&out, EVP_aes_128_ecb(), "0123456789", "");
  EXPECT_EQ(out, "decrypt init err. \n");

  // A zero IV length is refused by the control.
  auto gcmNoIv = Make(&out, EVP_aes_128_gcm(), kKey, "");
  EXPECT_EQ(out, "set gcm ivlen err. \n");

  auto ok = Make(&out, EVP_aes_128_ecb(), kKey, "");
  EXPECT_EQ(out, "");
}

TEST(FDecryptorTest, GcmSetsTheIvLengthOnlyWhenItIsNotTwelve) {
  std::string out;
  gSetIvLengthCalls = 0;
  // Twelve bytes need no control; the count stays 0.
  auto twelve = Make(&out, EVP_aes_128_gcm(), kKey, std::string(12, '\x01'));
  EXPECT_EQ(out, "");
  EXPECT_EQ(gSetIvLengthCalls, 0);

  for (const EVP_CIPHER* gcm : {EVP_aes_128_gcm(), EVP_aes_192_gcm(), EVP_aes_256_gcm()}) {
    gSetIvLengthCalls = 0;
    auto sixteen = Make(&out, gcm, std::string(32, 'k'), std::string(16, '\x01'));
    EXPECT_EQ(out, "");
    EXPECT_EQ(gSetIvLengthCalls, 1);
    // One control per construction, and the context reports the 16-byte IV it set.
    EXPECT_EQ(EVP_CIPHER_CTX_get_iv_length(sixteen->ctx.get()), 16);
  }
}

}  // namespace

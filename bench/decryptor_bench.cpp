// AES-128-ECB decryption of 1 MiB chunks: FDecryptor against OpenSSL's EVP calls alone.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "core/decryptor.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;
// The 16 characters are the 16 bytes of the AES-128 key, and both runs decrypt with it.
const std::string kKey = "0123456789abcdef";

void BM_FDecryptor(benchmark::State& state) {
  std::vector<std::uint8_t> in(kChunk, 0x5A);
  FDecryptor d(EVP_aes_128_ecb(), kKey, "");
  for (auto _ : state) {
    auto out = d.Update(in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts input bytes: the number of iterations times 1 MiB.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kChunk));
}
BENCHMARK(BM_FDecryptor);

void BM_OpenSslEvp(benchmark::State& state) {
  // out has 16 spare bytes beyond the chunk, the most one EVP update can add.
  std::vector<std::uint8_t> in(kChunk, 0x5A), out(kChunk + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit(ctx, EVP_aes_128_ecb(), reinterpret_cast<const unsigned char*>(kKey.data()),
                  nullptr);
  // With padding off and 1 MiB being whole blocks, each update returns the entire chunk and holds
  // nothing back, like the FDecryptor run.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  for (auto _ : state) {
    int n = 0;
    EVP_DecryptUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kChunk));
}
BENCHMARK(BM_OpenSslEvp);

}  // namespace

BENCHMARK_MAIN();

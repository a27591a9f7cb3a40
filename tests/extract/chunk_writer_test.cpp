#include "extract/chunk_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A stream that keeps what is written, and refuses every write from the failAt-th on.
class MemoryStream final : public FStream {
 public:
  std::int64_t Size() override { return std::int64_t(bytes.size()); }
  std::int64_t Tell() override { return Size(); }
  std::int64_t Skip(std::int64_t) override { return Size(); }
  std::int64_t Seek(std::int64_t, int) override { return Size(); }
  bool IsEof() override { return true; }
  bool IsFailed() override { return false; }
  std::string ReadLine(char) override { return {}; }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  bool Write(const void* buffer, std::uint64_t n) override {
    if (++writes >= failAt) return false;
    bytes.append(static_cast<const char*>(buffer), n);
    return true;
  }

  std::string bytes;
  int writes = 0;
  int failAt = 1 << 30;
};

// Chunk i: count bytes of the letter 'a' + i % 26, then spare bytes, filled in place as the
// decryptor fills the buffer the writer gave back.
void Fill(ChunkWriter::Buffer& buffer, std::size_t i, std::size_t count) {
  buffer.assign(count + 16, std::uint8_t('#'));
  std::fill_n(buffer.begin(), count, std::uint8_t('a' + i % 26));
}

// Writes chunks 0..n-1 as one payload; what the stream should hold afterwards.
std::string WritePayload(ChunkWriter& writer, FStream& output, bool threaded, std::size_t n,
                         bool* finished = nullptr) {
  std::string expected;
  writer.Begin(output, threaded);
  ChunkWriter::Buffer buffer;
  bool accepted = true;
  for (std::size_t i = 0; i < n && accepted; ++i) {
    const std::size_t count = (i * 7919) % 5000 + 1;
    Fill(buffer, i, count);
    accepted = writer.Write(buffer, count);
    expected.append(count, char('a' + i % 26));
  }
  const bool whole = writer.Finish();
  if (finished) *finished = whole;
  return expected;
}

TEST(ChunkWriterTest, OneWriterServesPayloadsInTurnThreadedOrNot) {
  ChunkWriter writer;
  for (bool threaded : {true, false, true}) {
    MemoryStream output;
    bool whole = false;
    const std::string expected = WritePayload(writer, output, threaded, 40, &whole);
    // The stream is the caller's again: a tail follows the chunks.
    output.Write("tail", 4);
    EXPECT_TRUE(whole);
    EXPECT_EQ(output.bytes, expected + "tail") << "threaded " << threaded;
  }
}

TEST(ChunkWriterTest, AFailedWriteEndsThePayloadAndIsReportedOnce) {
  ChunkWriter writer;
  for (bool threaded : {true, false}) {
    MemoryStream failing;
    failing.failAt = 3;
    bool whole = true;
    WritePayload(writer, failing, threaded, 20, &whole);
    EXPECT_FALSE(whole) << "threaded " << threaded;
    EXPECT_EQ(failing.writes, 3) << "nothing is written after the failure";

    // The next payload starts clean.
    MemoryStream good;
    const std::string expected = WritePayload(writer, good, threaded, 5, &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(good.bytes, expected);
  }
}

}  // namespace

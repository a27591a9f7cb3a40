#include "extract/chunk_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Chunk i: count bytes of the letter 'a' + i % 26, then spare bytes, filled in place as the
// decryptor fills the buffer the writer gave back.
void Fill(ChunkWriter::Buffer& buffer, std::size_t i, std::size_t count) {
  buffer.assign(count + 16, std::uint8_t('#'));
  std::fill_n(buffer.begin(), count, std::uint8_t('a' + i % 26));
}

TEST(ChunkWriterTest, WritesTheCountedBytesInOrderThenHandsTheStreamBack) {
  TempDir dir;
  FFileStream output(dir.fpath("out"), FFileStream::kWrite);
  std::string expected;
  std::vector<ChunkWriter::Buffer> spare;
  {
    ChunkWriter writer(output, spare, /*threaded=*/true);
    ChunkWriter::Buffer buffer;
    for (std::size_t i = 0; i < 40; ++i) {
      const std::size_t count = (i * 7919) % 5000 + 1;
      Fill(buffer, i, count);
      writer.Write(buffer, count);
      expected.append(count, char('a' + i % 26));
    }
    writer.Finish();
    output.Write("tail", 4);
    expected += "tail";
  }
  output.Close();
  EXPECT_EQ(ReadFile(dir.path() / "out"), expected);
}

TEST(ChunkWriterTest, AnUnfinishedWriterLeavesAPrefixOfItsChunks) {
  TempDir dir;
  FFileStream output(dir.fpath("out"), FFileStream::kWrite);
  std::string all;
  std::vector<ChunkWriter::Buffer> spare;
  {
    ChunkWriter writer(output, spare, /*threaded=*/true);
    for (std::size_t i = 0; i < 8; ++i) {
      ChunkWriter::Buffer buffer;
      Fill(buffer, i, 100000);
      writer.Write(buffer, 100000);
      all.append(100000, char('a' + i));
    }
  }
  output.Close();
  const std::string written = ReadFile(dir.path() / "out");
  EXPECT_EQ(written.size() % 100000, 0u);
  EXPECT_EQ(written, all.substr(0, written.size()));
}

}  // namespace

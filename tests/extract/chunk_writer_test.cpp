#include "extract/chunk_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Chunk i: count bytes of the letter 'a' + i % 26, in a buffer with spare bytes after them.
ChunkWriter::Buffer Chunk(std::size_t i, std::size_t count) {
  ChunkWriter::Buffer buffer(count + 16, std::uint8_t('#'));
  std::fill_n(buffer.begin(), count, std::uint8_t('a' + i % 26));
  return buffer;
}

TEST(ChunkWriterTest, WritesTheCountedBytesInOrderThenHandsTheStreamBack) {
  TempDir dir;
  FFileStream output(dir.fpath("out"), FFileStream::kWrite);
  std::string expected;
  {
    ChunkWriter writer(output);
    ChunkWriter::Buffer buffer;
    for (std::size_t i = 0; i < 40; ++i) {
      const std::size_t count = (i * 7919) % 5000 + 1;
      buffer = Chunk(i, count);
      const std::uint8_t* handed = buffer.data();
      writer.Write(buffer, count);
      EXPECT_NE(buffer.data(), handed) << "the writer took the buffer and gave another back";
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
  {
    ChunkWriter writer(output);
    for (std::size_t i = 0; i < 8; ++i) {
      auto buffer = Chunk(i, 100000);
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

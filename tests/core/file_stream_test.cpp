/*
 * Tests FFileStream, a file-backed FStream, across normal reads and writes, short reads,
 * end-of-file, failed opens, special files, I/O errors and CopyFrom. RecordingStream serves as a
 * CopyFrom destination that records the length of every Write, so the chunking can be checked.
 * FileStreamTest gives each test a fresh TempDir and a File helper that writes content and returns
 * its FPath. Each test opens its own streams; the only state they share is the fixture's folder.
 */
#include "core/file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// MiB is taken from FStream::kChunkSize, so the expected write lists below are counted in whatever
// chunk size CopyFrom uses.
constexpr std::uint64_t MiB = FStream::kChunkSize;

// Builds n bytes that vary with position, so a copy that drops, repeats or reorders bytes fails
// the comparison. For example, byte 1 is 131 and byte 2 is 262 & 0xFF = 6. The i / 4099 term
// shifts the values every 4099 bytes, so the pattern does not repeat with period 256.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 4099) & 0xFF);
  return s;
}

// Records the size of every write, so chunking can be checked.
class RecordingStream : public FStream {
 public:
  // Length passed to each Write call, in call order, recorded even when refuse makes the write
  // fail.
  std::vector<std::uint64_t> writes;
  // Concatenation of every accepted buffer, compared against a prefix of the source.
  std::string data;
  // When true, Write records the length but appends nothing and returns false, which lets a test
  // count how many writes CopyFrom attempts before it stops.
  bool refuse = false;

  // Only Size and Write carry behaviour. The other overrides return fixed neutral values, since
  // the tests use this class only as a write destination.
  std::int64_t Size() override { return std::int64_t(data.size()); }
  std::int64_t Tell() override { return 0; }
  std::int64_t Skip(std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, int) override { return 0; }
  bool IsEof() override { return false; }
  bool IsFailed() override { return false; }
  std::string ReadLine(char) override { return {}; }
  std::uint64_t Read(void*, std::uint64_t) override { return 0; }
  bool Write(const void* buffer, std::uint64_t n) override {
    writes.push_back(n);
    if (refuse) return false;
    data.append(static_cast<const char*>(buffer), n);
    return true;
  }
};

class FileStreamTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Writes content to name inside the fixture's folder and returns the FPath for it, ready to open
  // as an FFileStream.
  FPath File(const std::string& name, std::string_view content) {
    WriteFile(dir.path() / name, content);
    return dir.fpath(name);
  }
};

// Reads 21 bytes in calls of 16. The first call fills the buffer; the second returns the remaining
// 5 and sets both end-of-file and fail flags; every later call returns 0. ReadString replaces the
// buffer's contents rather than appending, even for n = 0, where "old" becomes empty.
TEST_F(FileStreamTest, ReadStringLeavesTheFlagsOfAShortRead) {
  FFileStream in(File("f", "0123456789abcdefXYZWV"), FFileStream::kRead);
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(in.openMode, std::uint32_t(FFileStream::kRead));
  std::string buffer = "old";
  EXPECT_EQ(in.ReadString(buffer, 0), 0u);
  EXPECT_EQ(buffer, "");
  EXPECT_EQ(in.Tell(), 0) << "n = 0 reads nothing";

  EXPECT_EQ(in.ReadString(buffer, 16), 16u);
  EXPECT_EQ(buffer, "0123456789abcdef");
  EXPECT_FALSE(in.IsEof());
  EXPECT_EQ(in.ReadString(buffer, 16), 5u);
  EXPECT_EQ(buffer, "XYZWV");
  EXPECT_TRUE(in.IsEof());
  EXPECT_TRUE(in.IsFailed());
  EXPECT_EQ(in.ReadString(buffer, 16), 0u);
  EXPECT_EQ(buffer, "");

  // After a short read, positions are -1 and nothing moves.
  EXPECT_EQ(in.Tell(), -1);
  // With the fail flag set, Size, Skip and Seek return -1 without moving, and Read gives 0 bytes.
  EXPECT_EQ(in.Size(), -1);
  EXPECT_EQ(in.Skip(-3), -1);
  EXPECT_EQ(in.Seek(0, 0), -1);
  char c;
  EXPECT_EQ(in.Read(&c, 1), 0u);
}

// After reading 2 of 8 bytes, Size must leave the position at 2, so the next read still yields
// "cd". Skip and Seek return the new absolute offset, with origin 0, 1 and 2 counting from the
// start, the current position and the end. So Seek(-1, 2) gives 7 and Seek(2, 1) from 1 gives 3.
TEST_F(FileStreamTest, SizeKeepsThePosition) {
  FFileStream in(File("f", "abcdefgh"), FFileStream::kRead);
  char two[2];
  ASSERT_EQ(in.Read(two, 2), 2u);
  EXPECT_EQ(in.Size(), 8);
  EXPECT_EQ(in.Read(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "cd");
  EXPECT_EQ(in.Skip(2), 6);
  EXPECT_EQ(in.Seek(-1, 2), 7);
  EXPECT_EQ(in.Seek(1, 0), 1);
  EXPECT_EQ(in.Seek(2, 1), 3);
}

// Size and Tell count every byte handed to Write before Close, first 5 and then 11. The file's
// contents are checked only after Close.
TEST_F(FileStreamTest, SizeOnAWritingStreamCountsBufferedBytes) {
  FPath path = dir.fpath("out");
  FFileStream out(path, FFileStream::kWrite);
  ASSERT_TRUE(out.IsOpen());
  EXPECT_TRUE(out.Write("hello", 5));
  EXPECT_EQ(out.Size(), 5);
  EXPECT_TRUE(out.Write(" world", 6));
  EXPECT_EQ(out.Tell(), 11);
  out.Close();
  EXPECT_FALSE(out.IsOpen());
  EXPECT_FALSE(out.IsFailed());
  EXPECT_EQ(ReadFile(dir.path() / "out"), "hello world");
}

// Reading a last line that has no delimiter sets end-of-file but not failure.
TEST_F(FileStreamTest, ReadLineAndTheEndOfFileFlagAlone) {
  FFileStream in(File("f", "ab\ncd"), FFileStream::kRead);
  EXPECT_EQ(in.ReadLine('\n'), "ab");
  EXPECT_EQ(in.ReadLine('\n'), "cd");
  EXPECT_TRUE(in.IsEof());
  EXPECT_FALSE(in.IsFailed());

  // End-of-file alone: Skip and Seek clear it and move.
  EXPECT_EQ(in.Seek(1, 0), 1);
  EXPECT_FALSE(in.IsEof());
  EXPECT_EQ(in.ReadLine('\n'), "b");
  EXPECT_EQ(in.ReadLine('\n'), "cd");
  // After Seek(1, 0) and the lines "b\n" and "cd", the position is 5, so Skip(-2) lands on 3 and
  // "cd" is read again.
  EXPECT_EQ(in.Skip(-2), 3);
  EXPECT_EQ(in.ReadLine('\n'), "cd");

  // ...while Tell and Size give -1 and set the fail flag.
  EXPECT_EQ(in.Tell(), -1);
  EXPECT_TRUE(in.IsFailed());
  // Once Tell has set the fail flag, ReadLine returns only empty text.
  EXPECT_EQ(in.ReadLine('\n'), "");
}

// A ReadLine after the last line returns empty text and fails the stream. Separately, Size on a
// stream that has just reached end-of-file returns -1 and sets the fail flag as well.
TEST_F(FileStreamTest, ReadLinePastTheEndFails) {
  FFileStream in(File("f", "ab\ncd"), FFileStream::kRead);
  in.ReadLine('\n');
  in.ReadLine('\n');
  EXPECT_EQ(in.ReadLine('\n'), "");
  EXPECT_TRUE(in.IsFailed());
  FFileStream again(File("g", "xy"), FFileStream::kRead);
  again.ReadLine('\n');
  EXPECT_EQ(again.Size(), -1);
  EXPECT_TRUE(again.IsFailed());
}

// A missing file, a missing folder and a name with an embedded NUL all fail to open. Each stream
// then reports failure and end-of-file, returns 0 from every position call and gives empty text
// from reads.
TEST_F(FileStreamTest, AStreamThatDidNotOpenReadsAsEmpty) {
  FPath withNul = dir.fpath();
  withNul.text += std::u16string(u"/f\0x", 4);
  File("f", "must not be opened through a NUL");
  for (const FPath& path : {dir.fpath("missing"), dir.fpath("no/folder/x"), withNul}) {
    // The NUL path is opened for writing. A truncating open cut at the NUL would empty "f", and
    // the last check shows "f" is left intact.
    FFileStream in(path, path == withNul ? FFileStream::kWrite : FFileStream::kRead);
    EXPECT_FALSE(in.IsOpen());
    EXPECT_TRUE(in.IsFailed());
    EXPECT_TRUE(in.IsEof());
    EXPECT_EQ(in.Size(), 0);
    EXPECT_EQ(in.Tell(), 0);
    EXPECT_EQ(in.Skip(4), 0);
    EXPECT_EQ(in.Seek(4, 0), 0);
    EXPECT_EQ(in.ReadLine('\n'), "");
    std::string buffer = "x";
    EXPECT_EQ(in.ReadString(buffer, 4), 0u);
    EXPECT_FALSE(in.Write("x", 1));
    // A zero-length write succeeds even on an unopened stream, but a null buffer makes Write fail
    // whatever the length.
    EXPECT_TRUE(in.Write("x", 0)) << "a zero-length write consults nothing";
    EXPECT_FALSE(in.Write(nullptr, 0));
  }
  EXPECT_EQ(ReadFile(dir.path() / "f"), "must not be opened through a NUL");
}

// Reading opens files only, and never waits. Should an open wait on the FIFO after all, a
// writer that turns up once a reader waits lets it through, so the test fails, not hangs.
TEST_F(FileStreamTest, ReadingOpensNoFifoDeviceOrFolderAndNeverWaits) {
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      // With O_NONBLOCK, opening a FIFO for writing fails at once while no reader has it open. So
      // this loop never blocks, and it connects only when a reader is waiting in open.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // A FIFO, two character devices and the folder itself are all refused for reading, even the
  // devices that would answer a read at once.
  for (const FPath& path : {dir.fpath("fifo"), FPath::Verbatim(u"/dev/null"),
                            FPath::Verbatim(u"/dev/zero"), dir.fpath()}) {
    FFileStream in(path, FFileStream::kRead);
    EXPECT_FALSE(in.IsOpen()) << testing_support::U8(path.text);
    EXPECT_TRUE(in.IsFailed());
  }
  // done must be set before join, otherwise the writer loop never ends.
  done = true;
  writer.join();
}

// /proc/self/mem answers a read at offset 0 with EIO, as a bad sector does.
TEST_F(FileStreamTest, AReadErrorIsToldFromTheEndOfTheFile) {
  FFileStream broken(FPath::Verbatim(u"/proc/self/mem"), FFileStream::kRead);
  // The open succeeds because this path presents itself as a regular file; only the read fails.
  ASSERT_TRUE(broken.IsOpen()) << "a file by its type";
  char buffer[12];
  EXPECT_EQ(broken.Read(buffer, sizeof buffer), 0u);
  // ReadFailed separates a read error from a short read at end of file. Both return fewer bytes
  // than asked, but only the error sets ReadFailed, as the 3-byte file shows.
  EXPECT_TRUE(broken.ReadFailed());
  EXPECT_TRUE(broken.IsFailed());

  FFileStream shortFile(File("short", "abc"), FFileStream::kRead);
  EXPECT_EQ(shortFile.Read(buffer, sizeof buffer), 3u);
  EXPECT_TRUE(shortFile.IsEof());
  EXPECT_FALSE(shortFile.ReadFailed());
}

// Opening for writing empties an existing file at once, before any Write or Close, and destroying
// the stream without writing leaves it empty.
TEST_F(FileStreamTest, WritingTruncatesAtOnce) {
  FPath path = File("f", "previous content");
  {
    FFileStream out(path, FFileStream::kWrite);
    EXPECT_TRUE(out.IsOpen());
    EXPECT_EQ(ReadFile(dir.path() / "f"), "");
  }
  EXPECT_EQ(ReadFile(dir.path() / "f"), "");
}

// Opening for reading does not exclude a second reader of the same file.
TEST_F(FileStreamTest, TwoStreamsMayHoldOneFile) {
  FPath path = File("f", "shared");
  FFileStream a(path, FFileStream::kRead);
  FFileStream b(path, FFileStream::kRead);
  EXPECT_TRUE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
}

// Copies from a file of 3 chunks + 1 byte. Asking for exactly that size, or for kAll, writes three
// full chunks and a 1-byte tail. Asking for 10 bytes more writes the same pieces but returns
// false. n = 0 writes nothing and succeeds, and n = MiB stops after one chunk. In every case the
// destination holds a prefix of the source.
TEST_F(FileStreamTest, CopyFromCopiesInChunksOfOneMiB) {
  const std::string content = Pattern(3 * MiB + 1);
  FPath source = File("src", content);
  struct Case {
    std::uint64_t n;
    bool result;
    std::vector<std::uint64_t> writes;
  };
  const std::vector<Case> cases = {
      {0, true, {}},
      {3 * MiB + 1, true, {MiB, MiB, MiB, 1}},
      {FStream::kAll, true, {MiB, MiB, MiB, 1}},
      {3 * MiB + 11, false, {MiB, MiB, MiB, 1}},
      {MiB, true, {MiB}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    FFileStream in(source, FFileStream::kRead);
    RecordingStream out;
    EXPECT_EQ(out.CopyFrom(in, c.n), c.result);
    EXPECT_EQ(out.writes, c.writes);
    EXPECT_EQ(out.data, content.substr(0, out.data.size()));
  }
}

TEST_F(FileStreamTest, CopyFromEverySplitOfASmallFile) {
  const std::string content = Pattern(37);
  FPath source = File("src", content);
  // Splits the 37-byte copy into two CopyFrom calls at every point from 0 to 37, including an
  // empty first or second part. The second call must continue from where the first left the
  // source.
  for (std::uint64_t first = 0; first <= content.size(); ++first) {
    FFileStream in(source, FFileStream::kRead);
    FFileStream out(dir.fpath("dst"), FFileStream::kWrite);
    EXPECT_TRUE(out.CopyFrom(in, first));
    EXPECT_TRUE(out.CopyFrom(in, content.size() - first));
    out.Close();
    EXPECT_EQ(ReadFile(dir.path() / "dst"), content) << first;
  }
}

TEST_F(FileStreamTest, CopyFromTheRestOrFromNothing) {
  const std::string content = Pattern(MiB * 5 / 2 + 6);
  FFileStream in(File("src", content), FFileStream::kRead);
  // After Skip(6), kAll copies only the remaining 2.5 chunks, as two full chunks and a half chunk.
  ASSERT_EQ(in.Skip(6), 6);
  RecordingStream out;
  EXPECT_TRUE(out.CopyFrom(in, FStream::kAll));
  EXPECT_EQ(out.writes, (std::vector<std::uint64_t>{MiB, MiB, MiB / 2}));
  EXPECT_EQ(out.data, content.substr(6));

  FFileStream four(File("four", "abcd"), FFileStream::kRead);
  RecordingStream partial;
  // Asking for 10 bytes of a 4-byte file still copies the 4 that exist, but reports failure.
  EXPECT_FALSE(partial.CopyFrom(four, 10));
  EXPECT_EQ(partial.data, "abcd");

  FFileStream missing(dir.fpath("missing"), FFileStream::kRead);
  RecordingStream none;
  // A source that did not open reads as empty, so copying kAll from it succeeds without a single
  // Write call.
  EXPECT_TRUE(none.CopyFrom(missing, FStream::kAll));
  EXPECT_TRUE(none.writes.empty());
}

TEST_F(FileStreamTest, CopyFromStopsAtTheFirstFailedWrite) {
  FFileStream in(File("src", Pattern(2 * MiB)), FFileStream::kRead);
  // The destination's folder does not exist, so every Write fails. CopyFrom reads one chunk, fails
  // to write it and reads no further, which the source position of exactly one chunk shows.
  FFileStream closed(dir.fpath("no/such/folder/dst"), FFileStream::kWrite);
  EXPECT_FALSE(closed.CopyFrom(in, 2 * MiB));
  EXPECT_EQ(in.Tell(), std::int64_t(MiB)) << "only the first chunk was read";

  FFileStream again(dir.fpath("src"), FFileStream::kRead);
  RecordingStream refusing;
  refusing.refuse = true;
  EXPECT_FALSE(refusing.CopyFrom(again, FStream::kAll));
  // A refused first write ends the copy; no second chunk is attempted.
  EXPECT_EQ(refusing.writes.size(), 1u);
}

TEST_F(FileStreamTest, AFullDeviceFailsTheWrite) {
  // /dev/full opens but rejects writes for lack of space. The failed write sets the fail flag,
  // which then makes even a 1-byte write fail.
  FFileStream full(FPath::Verbatim(u"/dev/full"), FFileStream::kWrite);
  if (!full.IsOpen()) GTEST_SKIP() << "no /dev/full here";
  const std::string block = Pattern(MiB);
  EXPECT_FALSE(full.Write(block.data(), block.size()));
  EXPECT_TRUE(full.IsFailed());
  EXPECT_FALSE(full.Write("x", 1)) << "the flag stays";
}

}  // namespace

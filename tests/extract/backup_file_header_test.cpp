/*
 * Tests ReadBackupFileHeader, which reads an item file's header from an FFileStream, checks it
 * under HeaderChecks::TypesOnly or the stricter HeaderChecks::Extractable, and fills a
 * BackupFileHeader. The fixture's Read writes bytes built by ItemFileBytes to a new temporary file
 * and runs the reader with stdout captured. It keeps the header only on success, then collects
 * whatever the stream still yields, which shows where the reader left the stream. The cases cover
 * the length field, truncated files, an overlong declared length, JSON shapes and types, and how
 * isBaseApk and length are reported.
 */
#include "extract/backup_file_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/file_stream.h"
#include "tests/support/item_file.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ItemFields;
using testing_support::ItemFileBytes;
using testing_support::TempDir;

// header is set only when the reader accepted the file; rest holds the bytes the stream yields
// after it.
struct Outcome {
  std::optional<BackupFileHeader> header;
  std::string rest;  // what the stream still gives after the reader
};

class BackupFileHeaderTest : public testing::Test {
 protected:
  // Each call writes a new file, item0, item1 and so on, so no case reads bytes left by another.
  // rest is then drained in 4096-byte reads until Read returns 0.
  Outcome Read(std::string_view fileBytes, HeaderChecks checks) {
    auto file = dir_.path() / ("item" + std::to_string(count_++));
    testing_support::WriteFile(file, fileBytes);
    FFileStream in(dir_.fpath(file.filename().string()), FFileStream::kRead);
    Outcome out;
    BackupFileHeader header;
    // Captured so that parse diagnostics of hostile cases do not clutter the test log.
    testing::internal::CaptureStdout();
    bool ok = ReadBackupFileHeader(in, checks, header);
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    if (ok) out.header = header;
    char buf[4096];
    while (auto got = in.Read(buf, sizeof buf)) out.rest.append(buf, got);
    return out;
  }
  bool Accepts(std::string_view json, HeaderChecks checks) {
    return Read(ItemFileBytes(json, ""), checks).header.has_value();
  }

  TempDir dir_;
  int count_ = 0;
};

// ItemFields with length 5, the size of the payloads most cases use; every other field keeps its
// default.
ItemFields Fields() {
  ItemFields f;
  f.length = 5;
  return f;
}

// The stream is left at the first payload byte. The reader consumes nothing past the header, not
// even the 5 bytes that length names.
TEST_F(BackupFileHeaderTest, AcceptedHeaderIsFilledAndStreamStandsAtThePayload) {
  ItemFields f = Fields();
  f.packageName = "com.tencent.mm";
  f.path = "/data/user/0/com.tencent.mm/\xE4\xB8\xAD.db";
  auto out = Read(ItemFileBytes(f.Json(), "PAYLOADtrailing"), HeaderChecks::Extractable);
  ASSERT_TRUE(out.header);
  EXPECT_FALSE(out.header->isBaseApk);
  EXPECT_EQ(out.header->packageName, "com.tencent.mm");
  EXPECT_EQ(out.header->path, f.path);
  EXPECT_EQ(out.header->length, 5u);
  EXPECT_FALSE(out.header->isArchive);
  EXPECT_EQ(out.rest, "PAYLOADtrailing");
}

// The text field must give the size of the JSON. Leading blanks are skipped and digits are read up
// to the first other byte, so "123\x01z-+." gives 123. A field with no digits, one equal to 0, or
// a "-0000123" that wraps to 4294967173 is rejected. 10485760 is accepted and 10485761 is not.
TEST_F(BackupFileHeaderTest, LengthField) {
  ItemFields f = Fields();
  f.packageName = "p";
  f.path = "/p";
  f.md5 = "m";
  const std::string json = f.Json();
  ASSERT_LT(json.size(), 123u);
  struct Case {
    std::string field;
    std::size_t jsonLength;  // the JSON text is padded with blanks to this many bytes
    bool accepted;
  } cases[] = {
      {"00000123", 123, true},      {"123\x01z-+.", 123, true},    {" 123    ", 123, true},
      {"        ", 123, false},     {"abcdefgh", 123, false},      {"00000000", 123, false},
      {"-0000123", 123, false},  // 4294967173: beyond the limit
      {"10485760", 10485760, true}, {"10485761", 10485761, false},
  };
  for (const auto& c : cases) {
    // Pads the JSON with blanks to the size the field names, for example 123 bytes for "00000123".
    // The last two cases build JSON of about 10 MiB.
    std::string padded = json + std::string(c.jsonLength - json.size(), ' ');
    auto out = Read(ItemFileBytes(padded, "12345", c.field), HeaderChecks::Extractable);
    EXPECT_EQ(out.header.has_value(), c.accepted) << '"' << c.field << '"';
    if (c.accepted) {
      EXPECT_EQ(out.rest, "12345");
    }
  }
}

// Every cut tried, from an empty file up to one byte short of the end, is rejected; only the whole
// file passes.
TEST_F(BackupFileHeaderTest, TruncatedFilesAreRejected) {
  const std::string whole = ItemFileBytes(Fields().Json(), "");
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{11},
                           std::size_t{12}, std::size_t{13}, whole.size() - 1})
    EXPECT_FALSE(Read(whole.substr(0, size), HeaderChecks::TypesOnly).header) << size;
  EXPECT_TRUE(Read(whole, HeaderChecks::TypesOnly).header);
}

// A length field of 09999999 claims more JSON than the file holds, so the header is refused.
TEST_F(BackupFileHeaderTest, DeclaredLengthLargerThanTheFileIsRejected) {
  EXPECT_FALSE(
      Read(ItemFileBytes(Fields().Json(), "", "09999999"), HeaderChecks::TypesOnly).header);
}

// A required member that is missing, or of the wrong JSON type, rejects the file under both
// checks. Integral floats such as 2.0 and 32.0 count as numbers, while 1.5, negatives, text and
// values beyond 2^64-1 do not. An empty path or a length of 0 passes TypesOnly but not
// Extractable. isArchive is set only when zipInfo is an object; other zipInfo values are ignored.
TEST_F(BackupFileHeaderTest, JsonVariants) {
  const std::string base =
      R"("fileType":1,"isBaseApk":false,"md5":"m","packageName":"p","path":"/p","length":5)";
  auto obj = [&](std::string extra) { return "{" + base + extra + "}"; };
  // Swaps key's value for value. With an empty value it renames the member to "other" instead, so
  // the key is missing while the JSON stays well formed.
  auto replace = [&](std::string key, std::string value) {
    std::string text = obj("");
    auto at = text.find("\"" + key + "\":");
    auto end = text.find_first_of(",}", at);
    return text.substr(0, at) + (value.empty() ? "\"other\":0" : "\"" + key + "\":" + value) +
           text.substr(end);
  };
  struct Case {
    std::string name;
    std::string json;
    bool typesOnly, extractable, archive;
  } cases[] = {
      {"complete", obj(""), true, true, false},
      {"array", "[1,2]", false, false, false},
      {"string", "\"x\"", false, false, false},
      {"null", "null", false, false, false},
      {"fileType missing", replace("fileType", ""), false, false, false},
      {"fileType text", replace("fileType", "\"1\""), false, false, false},
      {"fileType beyond int", replace("fileType", "4294967295"), false, false, false},
      {"fileType 2.0", replace("fileType", "2.0"), true, true, false},
      {"isBaseApk missing", replace("isBaseApk", ""), false, false, false},
      {"isBaseApk 1", replace("isBaseApk", "1"), false, false, false},
      {"md5 missing", replace("md5", ""), false, false, false},
      {"md5 number", replace("md5", "5"), false, false, false},
      {"packageName missing", replace("packageName", ""), false, false, false},
      {"packageName null", replace("packageName", "null"), false, false, false},
      {"path missing", replace("path", ""), false, false, false},
      {"path array", replace("path", "[\"/p\"]"), false, false, false},
      {"path empty", replace("path", "\"\""), true, false, false},
      {"length missing", replace("length", ""), false, false, false},
      {"length -1", replace("length", "-1"), false, false, false},
      {"length 0", replace("length", "0"), true, false, false},
      {"length 32.0", replace("length", "32.0"), true, true, false},
      {"length 1.5", replace("length", "1.5"), false, false, false},
      {"length text", replace("length", "\"5\""), false, false, false},
      {"length 2^64-1", replace("length", "18446744073709551615"), true, true, false},
      {"length 2^64", replace("length", "18446744073709551616"), false, false, false},
      {"length 1e400", replace("length", "1e400"), false, false, false},
      {"zipInfo object", obj(R"(,"zipInfo":{})"), true, true, true},
      {"zipInfo full object", obj(R"(,"zipInfo":{"a":[1]})"), true, true, true},
      {"zipInfo null", obj(R"(,"zipInfo":null)"), true, true, false},
      {"zipInfo text", obj(R"(,"zipInfo":"x")"), true, true, false},
      {"zipInfo number", obj(R"(,"zipInfo":3)"), true, true, false},
      {"fails to parse yet an object that passes", "{" + base + ",\"x", true, true, false},
      {"fails before the last key", "{" + base.substr(0, base.find("\"length\"")) + "\"le", false,
       false, false},
      {"numeric key", obj(R"(,7:1)"), true, true, false},
      {"invalid UTF-8", obj(",\"q\":\"\xFF\xC0\x80\""), true, true, false},
      // The parser stops at its stack limit; what it built before that still decides.
      {"deep nesting after the keys", obj(",\"q\":" + std::string(50000, '[')), true, true, false},
      {"deep nesting first", "{\"q\":" + std::string(50000, '[') + base + "}", false, false, false},
  };
  // The cut-off and deeply nested cases pass exactly when every required member was parsed before
  // the parser stopped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto typesOnly = Read(ItemFileBytes(c.json, ""), HeaderChecks::TypesOnly);
    EXPECT_EQ(typesOnly.header.has_value(), c.typesOnly);
    auto extractable = Read(ItemFileBytes(c.json, ""), HeaderChecks::Extractable);
    EXPECT_EQ(extractable.header.has_value(), c.extractable);
    // isArchive is compared only when the header was accepted.
    if (typesOnly.header) {
      EXPECT_EQ(typesOnly.header->isArchive, c.archive);
    }
  }
}

// isBaseApk and the largest 64-bit length are copied into the header unchanged.
TEST_F(BackupFileHeaderTest, ReportsApkAndLengthAsGiven) {
  ItemFields f = Fields();
  f.isBaseApk = true;
  f.length = 18446744073709551615u;
  auto out = Read(ItemFileBytes(f.Json(), "x"), HeaderChecks::Extractable);
  ASSERT_TRUE(out.header);
  EXPECT_TRUE(out.header->isBaseApk);
  EXPECT_EQ(out.header->length, 18446744073709551615u);
}

// A stream that failed to open yields no header.
TEST_F(BackupFileHeaderTest, MissingFileIsRejected) {
  FFileStream in(dir_.fpath("absent"), FFileStream::kRead);
  BackupFileHeader header;
  EXPECT_FALSE(ReadBackupFileHeader(in, HeaderChecks::TypesOnly, header));
}

}  // namespace

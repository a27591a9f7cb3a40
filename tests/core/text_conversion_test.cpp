/*
 * Tests WideToUtf8, ParseULong and ParseJson. WideToUtf8 is checked on surrogate pairs, on
 * unpaired surrogates, which become U+FFFD, and on embedded NULs. ParseULong is held to
 * strtoul-style base-10 parsing within 32 bits. ParseJson is checked on null, cut-off, non-JSON,
 * deeply nested and hostile input through the Parse helper, which captures what it prints to
 * stdout.
 */
#include "core/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(WideToUtf8Test, ConvertsUtf16) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"\u4E2D", "\xE4\xB8\xAD"},
      {u"com.tencent.mm", "com.tencent.mm"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a pair becomes one 4-byte sequence
      {u"a\xD800z", "a\xEF\xBF\xBDz"},      // unpaired high surrogate
      {u"\xDC00", "\xEF\xBF\xBD"},          // unpaired low surrogate
      {u"a\0b"s, "a\0b"s},                  // the length counts, not a terminator
  };
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
}

// Leading whitespace and one sign are skipped, and digits run until the first other byte. A minus
// wraps modulo 2^32: "-1" gives 4294967295 and "-4294967295" gives 1. Values beyond 32 bits give
// 0, as do text without digits and a second sign. A zero byte ends the text even inside the given
// length.
TEST(ParseULongTest, ReadsLikeStrtoulBase10With32Bits) {
  struct Case {
    std::string text;
    std::uint32_t value;
  } cases[] = {
      {"00000123", 123},
      {" 42x", 42},
      {"", 0},
      {"abc", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"99999999999999999999999", 0},
      {"-1", 4294967295u},
      {"-0", 0},
      {"-4294967295", 1},
      {"-4294967296", 0},
      {"+7", 7},
      {"0x10", 0},
      {"\t\n\v\f\r 9", 9},
      {"+", 0},
      {"-", 0},
      {"        ", 0},
      {"+-1", 0},
      {"123\0\0\0\0\0"s, 123},
      {"\0"
       "123"s,
       0},  // a zero byte ends the text
      {"12\0"
       "34"s,
       12},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseULong(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseULongTest, ReadsNoFurtherThanTheGivenBytes) {
  const char digits[] = "12345678999";
  // Only the 8 bytes of the view are read, though more digits follow in the array.
  EXPECT_EQ(ParseULong(std::string_view(digits, 8)), 12345678u);
}

struct JsonRun {
  Json::Value value;
  std::string out;
};

// Runs ParseJson with stdout captured, flushing first so that buffered output from the parse lands
// in out.
JsonRun Parse(const char* text, std::uint64_t length) {
  testing::internal::CaptureStdout();
  JsonRun run{ParseJson(text, length), {}};
  std::fflush(stdout);
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

JsonRun Parse(std::string_view text) { return Parse(text.data(), text.size()); }

// A null pointer or a zero length gives a null value and prints nothing.
TEST(ParseJsonTest, NullOrEmptyInputGivesNullSilently) {
  for (auto run : {Parse(nullptr, 5), Parse("{}", 0)}) {
    EXPECT_TRUE(run.value.isNull());
    EXPECT_EQ(run.out, "");
  }
}

TEST(ParseJsonTest, CompleteObject) {
  auto run = Parse(R"({"a": 1, "b": "x", "c": {"d": [true]}})");
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(run.value.isObject());
  EXPECT_EQ(run.value["a"].asInt(), 1);
  EXPECT_EQ(run.value["b"].asString(), "x");
  EXPECT_TRUE(run.value["c"]["d"][0].asBool());
}

// Only the 8 given bytes are parsed, so the trailing "garbage" raises no error.
TEST(ParseJsonTest, ParsesExactlyTheGivenBytes) {
  const std::string text = R"({"a": 1}garbage)";
  auto run = Parse(text.data(), 8);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.value["a"].asInt(), 1);
}

// An unquoted number is accepted as a member name and stored under its text.
TEST(ParseJsonTest, NumericMemberNamesAreAccepted) {
  auto run = Parse(R"({1: "one"})");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.value["1"].asString(), "one");
}

// A parse error prints a line that starts with "json parse err:" and ends with " \n", yet the
// members parsed before the error stay in the returned object.
TEST(ParseJsonTest, TextCutOffKeepsTheMembersReadBeforeTheBreak) {
  auto run = Parse(R"({"a": 1, "b)");
  EXPECT_TRUE(run.out.starts_with("json parse err:")) << run.out;
  EXPECT_TRUE(run.out.ends_with(" \n")) << run.out;
  ASSERT_TRUE(run.value.isObject());
  EXPECT_EQ(run.value["a"].asInt(), 1);
}

TEST(ParseJsonTest, NotJsonAtAllStaysNull) {
  auto run = Parse("hello");
  EXPECT_TRUE(run.out.starts_with("json parse err:")) << run.out;
  EXPECT_TRUE(run.value.isNull());
}

// 100000 nested arrays make the parser throw. ParseJson catches the exception and prints a line
// starting with "json parse exception:" instead of letting it propagate.
TEST(ParseJsonTest, DeepNestingIsCaughtAsAnException) {
  const std::string text = std::string(100000, '[') + std::string(100000, ']');
  auto run = Parse(text);
  EXPECT_TRUE(run.out.starts_with("json parse exception:")) << run.out;
  EXPECT_TRUE(run.out.ends_with(".\n")) << run.out;
}

// Huge exponents, over-long integers, invalid UTF-8, a 1 MiB string, a lone surrogate escape and a
// NUL inside a key must all return without throwing.
TEST(ParseJsonTest, HostileTextNeverThrows) {
  const std::string cases[] = {
      R"({"n": 1e99999})",
      R"({"n": -99999999999999999999999999999})",
      "{\"s\": \"\xFF\xFE\xC0\x80\"}",
      "{\"s\": \"" + std::string(1 << 20, 'x') + "\"}",
      R"({"s": "\uD800"})",
      std::string("{\"a\0\": 1}", 9),
  };
  for (const auto& text : cases) EXPECT_NO_THROW(Parse(text));
}

}  // namespace

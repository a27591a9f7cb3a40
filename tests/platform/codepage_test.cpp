/*
 * Checks the platform's MultiByteToWideChar and WideCharToMultiByte and the native path
 * conversions. Lenient decoding replaces invalid UTF-8 with U+FFFD, the strict flag refuses it,
 * and CP_ACP and CP_OEMCP decode as UTF-8. Encoding replaces unpaired surrogates, bad arguments
 * yield 0, and file names survive a round trip through ToNativePath and FromNativePath.
 */
#include "platform/base/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/native_path.h"

using namespace platform;

namespace {

// Measures, then converts, as every caller does.
std::u16string ToWide(std::string_view bytes, std::uint32_t flags, unsigned cp = CP_UTF8) {
  // A null buffer with size 0 asks only for the needed count, and the second call must fill
  // exactly that many units.
  int n = MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), nullptr, 0);
  std::u16string out(std::size_t(n), u'\0');
  // When n is 0 the result is empty and no second call is made.
  if (n && MultiByteToWideChar(cp, flags, bytes.data(), int(bytes.size()), out.data(), n) != n)
    return u"<size mismatch>";
  return out;
}

std::string ToNarrow(std::u16string_view wide, unsigned cp = CP_UTF8) {
  int n = WideCharToMultiByte(cp, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  if (n && WideCharToMultiByte(cp, 0, wide.data(), int(wide.size()), out.data(), n, nullptr,
                               nullptr) != n)
    return "<size mismatch>";
  return out;
}

// The table counts replacements per sequence. Overlong "\xc0\xaf" gives two, one per byte, while a
// sequence cut short, "\xe4\xb8", gives only one.
TEST(CodePageTest, DecodesUtf8ReplacingEachInvalidSequence) {
  struct Case {
    std::string bytes;
    std::u16string lenient;  // flags 0
    bool valid;              // MB_ERR_INVALID_CHARS accepts it
  };
  const std::vector<Case> cases = {
      {"abc", u"abc", true},
      {"\xe4\xb8\xad\xe6\x96\x87", u"\u4e2d\u6587", true},
      {"\xf0\x9f\x98\x80", u"\U0001F600", true},
      {"\xc3\xa9", u"\u00e9", true},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
      {"\xff", u"\ufffd", false},
      {"a\x80z", u"a\ufffdz", false},
      {"\xc0\xaf", u"\ufffd\ufffd", false},            // overlong
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd", false},  // an encoded surrogate
      {"\xe4\xb8", u"\ufffd", false},                  // cut short: one replacement
      {"\xe4\xb8z", u"\ufffdz", false},
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd", false},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ToWide(c.bytes, 0), c.lenient);
    // Both default code pages must decode exactly as CP_UTF8 does.
    for (unsigned cp : {CP_ACP, CP_OEMCP}) EXPECT_EQ(ToWide(c.bytes, 0, cp), c.lenient);
    if (c.valid) {
      EXPECT_EQ(ToWide(c.bytes, MB_ERR_INVALID_CHARS), c.lenient);
    } else {
      // The strict flag fails the whole input with 0 and sets a nonzero last error, rather than
      // replacing.
      EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                    int(c.bytes.size()), nullptr, 0),
                0);
      EXPECT_NE(GetLastError(), 0);
    }
  }
}

// In the last row the first lone high surrogate becomes the three replacement bytes, and the pair
// that follows encodes as one four-byte sequence.
TEST(CodePageTest, EncodesUtf16ReplacingUnpairedSurrogates) {
  struct Case {
    std::u16string wide;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {u"abc", "abc"},
      {u"\u4e2d", "\xe4\xb8\xad"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"a\xd800", "a\xef\xbf\xbd"},
      {u"\xdc00z", "\xef\xbf\xbdz"},
      {u"\xd800\xd800\xdc00", "\xef\xbf\xbd\xf0\x90\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToNarrow(c.wide), c.bytes);
    EXPECT_EQ(ToNarrow(c.wide, CP_ACP), c.bytes);
  }
}

TEST(CodePageTest, RefusesWhatWindowsRefuses) {
  char16_t small[2];
  char narrow[2];
  // An input count of 0 is refused with 0, not treated as empty input.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, small, 2), 0) << "a count of 0";
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, small, 2), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0) << "output too small";
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 0) << "an unknown code page";
  // One character needing three bytes does not fit a two-byte buffer, so nothing is written and 0
  // is returned.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u4e2d", 1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 0, nullptr, 0, nullptr, nullptr), 0);
  // A count of -1 reads up to the terminator and counts it, so "ab" needs 3.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3) << "-1 counts the terminator";
}

// Names holding invalid UTF-8 come back byte for byte. Yet a lone surrogate given directly as text
// is encoded with the replacement bytes.
TEST(NativePathTest, RoundTripsEveryFileName) {
  const std::vector<std::string> names = {"plain",    "\xe4\xb8\xad/x", "bad\xff\xfe",
                                          "\xe4\xb8", "\xed\xa0\x80",   "\xf0\x9f\x98\x80"};
  for (const auto& name : names) {
    auto back = ToNativePath(FromNativePath(name));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, name);
  }
  EXPECT_EQ(FromNativePath("\xe4\xb8\xad"), u"\u4e2d");
  EXPECT_EQ(*ToNativePath(u"a\xd800"), "a\xef\xbf\xbd");
}

TEST(NativePathTest, TextHoldingNulNamesNoFile) {
  // The count 17 keeps the NUL and what follows, so the text cannot be cut short into a different
  // path. Empty text still converts to an empty path.
  EXPECT_FALSE(ToNativePath(std::u16string(u"out/a\0/../../etc", 17)));
  EXPECT_EQ(*ToNativePath(u""), "");
}

}  // namespace

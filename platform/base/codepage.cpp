/*
 * Converts text between UTF-8 and UTF-16 behind MultiByteToWideChar-style entry points, treating
 * each accepted code page as UTF-8, and maps paths between UTF-16 and native bytes. Each
 * conversion walks its input once through a sink that either counts (destination size 0) or
 * stores, so a size query and the real conversion agree. A failure returns 0 and leaves an errno
 * value in a per-thread slot that GetLastError reads. Native paths keep any bytes: one that is not
 * valid UTF-8 becomes a lone unit 0xDC80..0xDCFF on the way in and that byte again on the way out.
 */
#include "platform/base/codepage.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/native_path.h"

namespace platform {
namespace {

thread_local int lastError = 0;

int Fail(int error) {
  lastError = error;
  return 0;
}

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i..n). On an invalid sequence, consumes its maximal
// valid prefix (at least one byte) and returns false.
bool DecodeUtf8(const unsigned char* s, std::size_t n, std::size_t& i, char32_t& cp) {
  unsigned char b = s[i++];
  if (b < 0x80) {
    cp = b;
    return true;
  }
  int more;
  // lo and hi bound only the second byte, rejecting overlong forms after E0 and F0 and anything
  // above U+10FFFF after F4; C0, C1 and F5 upwards fail below. E2 82 AC decodes as 0x2, then 0x82,
  // then 0x20AC.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    more = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  for (int k = 0; k < more; ++k) {
    if (i >= n || s[i] < lo || s[i] > hi) return false;
    cp = (cp << 6) | (s[i++] & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return true;
}

// Shared by both conversions: emit() either counts or stores, so measuring and converting
// can never disagree.
template <typename Sink>
bool Utf8ToUtf16(const unsigned char* s, std::size_t n, bool strict, Sink&& emit) {
  std::size_t i = 0;
  while (i < n) {
    char32_t cp;
    if (!DecodeUtf8(s, n, i, cp)) {
      if (strict) return false;
      cp = kReplacement;
    }
    // U+1F600 becomes 0xF600 after the subtraction, giving the pair D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      if (!emit(char16_t(0xD800 + (cp >> 10))) || !emit(char16_t(0xDC00 + (cp & 0x3FF))))
        return false;
    } else if (!emit(char16_t(cp))) {
      return false;
    }
  }
  return true;
}

template <typename Sink>
bool Utf16ToUtf8(const char16_t* s, std::size_t n, Sink&& emit) {
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = s[i];
    // A matched pair joins into one code point; any lone surrogate becomes U+FFFD, so this
    // direction never rejects its input.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    bool ok;
    if (cp < 0x80) {
      ok = emit(char(cp));
    } else if (cp < 0x800) {
      ok = emit(char(0xC0 | (cp >> 6))) && emit(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      ok = emit(char(0xE0 | (cp >> 12))) && emit(char(0x80 | ((cp >> 6) & 0x3F))) &&
           emit(char(0x80 | (cp & 0x3F)));
    } else {
      ok = emit(char(0xF0 | (cp >> 18))) && emit(char(0x80 | ((cp >> 12) & 0x3F))) &&
           emit(char(0x80 | ((cp >> 6) & 0x3F))) && emit(char(0x80 | (cp & 0x3F)));
    }
    if (!ok) return false;
  }
  return true;
}

bool KnownCodePage(unsigned codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, std::uint32_t flags, const char* src, int srcBytes,
                        char16_t* dst, int dstUnits) {
  // Only MB_ERR_INVALID_CHARS is accepted as a flag, and an empty source is an error.
  if (!KnownCodePage(codePage) || (flags & ~MB_ERR_INVALID_CHARS) || !src || srcBytes == 0 ||
      srcBytes < -1 || dstUnits < 0 || (dstUnits > 0 && !dst))
    return Fail(EINVAL);
  // With -1 the terminating NUL is converted and counted too.
  std::size_t n = srcBytes == -1 ? std::strlen(src) + 1 : std::size_t(srcBytes);
  const bool strict = flags & MB_ERR_INVALID_CHARS;
  const auto* bytes = reinterpret_cast<const unsigned char*>(src);

  std::size_t count = 0;
  bool ok;
  bool overflow = false;
  if (dstUnits == 0) {
    // Counting stops once past 0x7FFFFFFF so that the result fits an int.
    ok = Utf8ToUtf16(bytes, n, strict, [&](char16_t) { return ++count <= 0x7FFFFFFF; });
    overflow = count > 0x7FFFFFFF;
  } else {
    ok = Utf8ToUtf16(bytes, n, strict, [&](char16_t u) {
      if (count == std::size_t(dstUnits)) return overflow = true, false;
      dst[count++] = u;
      return true;
    });
  }
  // A full or oversized output is ENOBUFS; any other failure is an invalid sequence in strict
  // mode.
  if (!ok) return Fail(overflow ? ENOBUFS : EILSEQ);
  return int(count);
}

int WideCharToMultiByte(unsigned codePage, std::uint32_t flags, const char16_t* src, int srcUnits,
                        char* dst, int dstBytes, const char* defaultChar, bool* usedDefault) {
  // No flags, default character or used-default flag are accepted.
  if (!KnownCodePage(codePage) || flags || !src || srcUnits == 0 || srcUnits < -1 || dstBytes < 0 ||
      (dstBytes > 0 && !dst) || defaultChar || usedDefault)
    return Fail(EINVAL);
  std::size_t n =
      srcUnits == -1 ? std::char_traits<char16_t>::length(src) + 1 : std::size_t(srcUnits);
  std::size_t count = 0;
  bool ok;
  if (dstBytes == 0) {
    ok = Utf16ToUtf8(src, n, [&](char) { return ++count <= 0x7FFFFFFF; });
  } else {
    ok = Utf16ToUtf8(src, n, [&](char b) {
      if (count == std::size_t(dstBytes)) return false;
      dst[count++] = b;
      return true;
    });
  }
  // Input is never rejected here, so every failure is a lack of room.
  if (!ok) return Fail(ENOBUFS);
  return int(count);
}

int GetLastError() { return lastError; }

std::optional<std::string> ToNativePath(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A native path cannot hold a NUL, so none is produced.
    if (u == 0) return std::nullopt;
    if (u >= 0xDC80 && u <= 0xDCFF) {  // a pair's low half never gets here
      out.push_back(char(u - 0xDC00));
      continue;
    }
    std::size_t n = 1;
    // A lone surrogate outside the escape range goes on its own and comes out as the three bytes
    // of U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF)
      n = 2;
    Utf16ToUtf8(text.data() + i, n, [&](char b) { return out.push_back(b), true; });
    i += n - 1;
  }
  return out;
}

std::u16string FromNativePath(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t start = i;
    char32_t cp;
    if (!DecodeUtf8(s, bytes.size(), i, cp)) {
      out.push_back(char16_t(0xDC00 + s[start]));  // escape one byte, decode on after it
      i = start + 1;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

}  // namespace platform

/*
 * Implements CString's printf-style formatting over UTF-16 text. FormatV walks the format one unit
 * at a time, copies plain text, and handles %s, %S and %c itself with its own padding. It rebuilds
 * each numeric directive as a narrow printf directive, lets snprintf format it, and widens the
 * ASCII output. The text built so far replaces the string's text when the scan ends.
 */
#include "platform/ui/cstring.h"

#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"

namespace platform {
namespace {

std::u16string Utf8ToUtf16(const char* text, std::size_t bytes) {
  if (bytes == 0) return {};
  // The first call gets the size (dstUnits 0) and the second fills the string; with flags 0,
  // invalid UTF-8 becomes U+FFFD instead of failing.
  int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(bytes), nullptr, 0);
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(bytes), out.data(), n);
  return out;
}

void Pad(std::u16string& out, std::u16string_view field, int width, bool left) {
  // Example: width 5 and field "ab" give three spaces, placed before the field unless left is set;
  // a width no larger than the field adds no spaces.
  std::size_t pad = width > 0 && static_cast<std::size_t>(width) > field.size()
                        ? static_cast<std::size_t>(width) - field.size()
                        : 0;
  if (!left) out.append(pad, u' ');
  out += field;
  if (left) out.append(pad, u' ');
}

}  // namespace

void CString::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char16_t* format, va_list args) {
  std::u16string out;
  for (const char16_t* p = format; p && *p; ++p) {
    if (*p != u'%') {
      out += *p;
      continue;
    }
    ++p;
    if (*p == u'%') {
      out += u'%';
      continue;
    }
    std::string directive = "%";
    bool left = false;
    // The flags are kept in the narrow directive for snprintf; only '-' also counts for %s and %c
    // padding.
    while (*p == u'-' || *p == u'0' || *p == u'+' || *p == u' ' || *p == u'#') {
      if (*p == u'-') left = true;
      directive += static_cast<char>(*p++);
    }
    int width = 0;
    if (*p == u'*') {
      width = va_arg(args, int);
      // A negative * width means left-aligned, as in printf: -6 becomes width 6 with left set.
      if (width < 0) left = true, width = -width;
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
    }
    int precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(args, int);
        // A negative * precision keeps precision below 0, so it is ignored as if none were given.
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') precision = precision * 10 + (*p++ - u'0');
      }
    }
    std::string length;
    while (*p == u'h' || *p == u'l' || *p == u'z') length += static_cast<char>(*p++);
    char16_t conv = *p;
    // A format that ends in the middle of a directive stops the scan; the text built so far is
    // kept.
    if (conv == u'\0') break;

    if (conv == u's' || conv == u'S') {
      std::u16string field;
      // %S and %hs read a narrow UTF-8 string; %s and %ls read UTF-16 text.
      bool narrow = conv == u'S' || length == "h";
      if (narrow) {
        const char* s = va_arg(args, const char*);
        if (!s) s = "(null)";
        std::size_t n = std::strlen(s);
        field = Utf8ToUtf16(s, n);
      } else {
        const char16_t* s = va_arg(args, const char16_t*);
        field = s ? s : u"(null)";
      }
      // Precision counts UTF-16 units of the converted text, not bytes of the narrow source.
      if (precision >= 0 && field.size() > static_cast<std::size_t>(precision)) {
        field.resize(static_cast<std::size_t>(precision));
      }
      Pad(out, field, width, left);
      continue;
    }
    if (conv == u'c') {
      // %c reads the promoted int and keeps its low 16 bits as a single unit.
      char16_t c = static_cast<char16_t>(va_arg(args, int));
      Pad(out, std::u16string_view(&c, 1), width, left);
      continue;
    }
    // Width and precision, including ones taken from *, are written back as digits, so snprintf
    // reads no extra arguments for them.
    if (width) directive += std::to_string(width);
    if (precision >= 0) directive += "." + std::to_string(precision);
    char buffer[64];
    bool is_signed = conv == u'd' || conv == u'i';
    bool known = is_signed || conv == u'u' || conv == u'x' || conv == u'X' || conv == u'o';
    if (!known) {  // an unknown conversion is copied as it stands
      out += u'%';
      out += conv;
      continue;
    }
    // The length modifier decides which type va_arg reads; if it does not match what the caller
    // passed, every later argument is read from the wrong place.
    if (length == "ll") {
      directive += "ll";
      directive += static_cast<char>(conv);
      if (is_signed) {
        std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, long long));
      } else {
        std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, unsigned long long));
      }
    } else if (length == "l" || length == "z") {
      directive += length;
      directive += static_cast<char>(conv);
      if (is_signed) {
        std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, long));
      } else {
        std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, unsigned long));
      }
    } else {
      directive += length;  // "h" and "hh" narrow the promoted int as printf does
      directive += static_cast<char>(conv);
      if (is_signed) {
        std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, int));
      } else {
        std::snprintf(buffer, sizeof buffer, directive.c_str(), va_arg(args, unsigned));
      }
    }
    // Numeric output is ASCII digits, signs and letters, so each byte widens to one UTF-16 unit.
    for (const char* b = buffer; *b; ++b) out += static_cast<char16_t>(*b);
  }
  text_ = std::move(out);
}

}  // namespace platform

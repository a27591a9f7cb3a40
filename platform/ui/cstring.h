// CString: the class library's string, holding UTF-16 text.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace platform {

class CString {
 public:
  CString() = default;
  CString(const char16_t* text) : text_(text ? text : u"") {}
  CString(std::u16string text) : text_(std::move(text)) {}
  CString(std::u16string_view text) : text_(text) {}

  operator const char16_t*() const { return text_.c_str(); }
  const std::u16string& str() const { return text_; }

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }

  // printf-style: %d %i %u %x %X %c with the length modifiers h, l, ll, z; %s is UTF-16
  // text (as the class library's wide build has it), %hs and %S narrow UTF-8 text; flags
  // "-", "0", "+", " ", width and precision, "*" included; %% for a percent sign.
  void Format(const char16_t* format, ...);
  void FormatV(const char16_t* format, va_list args);

  CString& operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
  }
  friend CString operator+(CString a, const CString& b) { return a += b; }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }

 private:
  std::u16string text_;
};

}  // namespace platform

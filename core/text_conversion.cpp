/*
 * Converts UTF-16 to UTF-8 through the platform code-page call, widens decimal digits, reads
 * 32-bit unsigned numbers the strtoul way, and parses JSON with jsoncpp, catching its exceptions
 * so that none leave these functions.
 */
#include "core/text_conversion.h"

#include <json/reader.h>

#include <cstdio>
#include <exception>
#include <limits>
#include <memory>

#include "platform/base/codepage.h"

std::string WideToUtf8(std::u16string_view text) {
  std::string result;
  if (text.empty()) return result;
  // The platform takes a signed 32-bit count; longer text is refused, as the platform would.
  if (text.size() > std::size_t(std::numeric_limits<int>::max())) return result;
  const int units = int(text.size());
  // The first call, with no output buffer, only measures the UTF-8 byte count; the second fills a
  // string of that size.
  int n = platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.data(), units, nullptr, 0,
                                        nullptr, nullptr);
  if (n <= 0) return result;
  result.resize(std::size_t(n));
  if (platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.data(), units, result.data(), n,
                                    nullptr, nullptr) == 0)
    result.clear();
  return result;
}

std::u16string Decimal(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  // The digits are ASCII, so each char widens directly to one UTF-16 unit.
  return std::u16string(digits.begin(), digits.end());
}

std::uint32_t ParseULong(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t i = 0;
  // Blanks are space and the controls tab through carriage return.
  auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  bool anyDigit = false;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    anyDigit = true;
    value = value * 10 + std::uint64_t(text[i] - '0');
    // Keep consuming digits past an overflow, as strtoul does, but stop the value growing.
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      // Clamping to 2^32 keeps value * 10 + 9 within 64 bits however many digits follow;
      // "4294967296" thus gives 0.
      value = 0xFFFFFFFFu + std::uint64_t{1};
    }
  }
  if (!anyDigit || overflow) return 0;
  auto result = std::uint32_t(value);
  // Example: "-5" gives 4294967291.
  return negative ? std::uint32_t(0u - result) : result;
}

Json::Value ParseJson(const char* text, std::uint64_t length) {
  Json::Value result;
  if (!text || length == 0) return result;
  try {
    Json::CharReaderBuilder builder;
    builder["allowNumericKeys"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text, text + length, &result, &errors))
      std::printf("json parse err:%s \n", errors.c_str());
  } catch (const std::exception& e) {
    // A failure that throws is printed too; result holds what was built before it.
    std::printf("json parse exception:%s.\n", e.what());
  }
  return result;
}

// Text conversion and parsing for header text and user input. Nothing here throws or shows
// anything: a failed conversion is empty, a failed number is 0, a failed JSON parse is a
// diagnostic line on standard output plus whatever value the parser built.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>

// The UTF-8 form of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::u16string_view text);

// The decimal digits of n, for the counts in log texts.
std::u16string Decimal(std::uint64_t n);

// A decimal number read as strtoul reads it in base 10 where unsigned long has 32 bits, from
// at most text.size() bytes (an earlier zero byte ends the text). No digits, or a magnitude
// above 4294967295, gives 0; after a "-" the value is negated modulo 2^32.
std::uint32_t ParseULong(std::string_view text);

// Parses length bytes of JSON text (numeric member names allowed). A null pointer or a length
// of 0 gives the null value. After a failure the value is what the parser had built by then.
Json::Value ParseJson(const char* text, std::uint64_t length);

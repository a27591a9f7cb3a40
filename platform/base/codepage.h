// Code-page conversion between narrow text and UTF-16, in the shape of the Windows calls.
// Linux names files in UTF-8, so the ANSI, OEM and UTF-8 code pages all convert as UTF-8.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr unsigned CP_ACP = 0;
inline constexpr unsigned CP_OEMCP = 1;
inline constexpr unsigned CP_UTF8 = 65001;

inline constexpr std::uint32_t MB_ERR_INVALID_CHARS = 0x08;

// Converts srcBytes bytes of narrow text (-1: up to and including the terminating zero).
// Returns the number of UTF-16 units written, or needed when dstUnits is 0; 0 on failure,
// with the reason left for GetLastError. With flags 0, each invalid sequence becomes
// U+FFFD; with MB_ERR_INVALID_CHARS the conversion fails instead.
int MultiByteToWideChar(unsigned codePage, std::uint32_t flags, const char* src, int srcBytes,
                        char16_t* dst, int dstUnits);

// Converts srcUnits UTF-16 units (-1: up to and including the terminating zero).
// Returns the number of bytes written, or needed when dstBytes is 0; 0 on failure.
// An unpaired surrogate becomes U+FFFD. defaultChar and usedDefault must be null for UTF-8.
int WideCharToMultiByte(unsigned codePage, std::uint32_t flags, const char16_t* src, int srcUnits,
                        char* dst, int dstBytes, const char* defaultChar, bool* usedDefault);

// The reason the last conversion on this thread failed, as an errno value.
int GetLastError();

}  // namespace platform

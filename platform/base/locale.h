#pragma once

namespace platform {

// Sets LC_CTYPE to a UTF-8 locale (the environment's when it is UTF-8, else "C.UTF-8"), so
// that libarchive converts wide file names and non-ASCII entry names whatever LANG is.
// Call it after anything that resets the locale (Qt's application object does).
void UseUtf8Locale();

}  // namespace platform

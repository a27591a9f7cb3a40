/*
 * Chooses a UTF-8 LC_CTYPE: the environment's when its codeset is UTF-8, else C.UTF-8, else
 * C.utf8.
 */
#include "platform/base/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace platform {

void UseUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace platform

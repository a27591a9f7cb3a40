#pragma once

#include <string>

// The item key: the first 16 characters of the lower-case hexadecimal SHA-256 digest of the
// password's UTF-8 bytes. Their character codes are the 16 bytes of the AES-128 key.
std::string DeriveItemKey(const std::u16string& password);

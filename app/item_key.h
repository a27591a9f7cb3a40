#pragma once

#include <string>

// The item key: the first 16 characters of the lower-case hexadecimal SHA-256 digest of the
// password's UTF-8 bytes. Their character codes are the 16 bytes of the AES-128 key.
// Written in place into key, which ends up holding the only copy: derive it straight into
// its last holder, since a key moved there could leave its bytes behind (a short string moves
// by copying its inline buffer). Nothing else that held the password, the digest or the key
// is left unwiped.
void DeriveItemKey(const std::u16string& password, std::string& key);

// The same, returned: for callers that keep the key where it lands.
std::string DeriveItemKey(const std::u16string& password);

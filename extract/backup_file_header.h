// The header of an item file: 4 uninterpreted bytes, an 8-character decimal length n, n bytes
// of JSON describing the item; the payload follows at once.
#pragma once

#include <cstdint>
#include <string>

#include "core/stream.h"

struct BackupFileHeader {
  bool isBaseApk = false;
  std::string packageName;  // UTF-8
  std::string path;         // UTF-8 Android path
  std::uint64_t length = 0;
  bool isArchive = false;  // "zipInfo" holds an object
};

enum class HeaderChecks {
  TypesOnly,    // every key present with its type: enough to list packages
  Extractable,  // and a non-empty "path" and a non-zero "length": enough to write the item
};

// Reads the header from the stream's current position, the start of an item file. True when
// accepted: header is filled and the stream stands at the first payload byte. False when the
// file is to be passed over. Only Read is used, and only its counts decide.
bool ReadBackupFileHeader(FStream& stream, HeaderChecks checks, BackupFileHeader& header);

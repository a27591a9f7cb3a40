/*
 * Reads an item file's header: the length text bounds a single read of the JSON, which must carry
 * every key with its type before the fields are copied out.
 */
#include "extract/backup_file_header.h"

#include <json/value.h>

#include "core/text_conversion.h"

namespace {

// Bounds the buffer allocated from the header's own length text.
constexpr std::uint32_t kMaxJsonLength = 10485760;

bool HasKeyTypes(const Json::Value& v) {
  return v.isObject() && v["fileType"].isInt() && v["isBaseApk"].isBool() && v["md5"].isString() &&
         v["packageName"].isString() && v["path"].isString() && v["length"].isUInt64();
}

}  // namespace

bool ReadBackupFileHeader(FStream& stream, HeaderChecks checks, BackupFileHeader& header) {
  char field[4];
  // These 4 bytes are read only to step over them; a short read shows in the counts that follow.
  stream.Read(field, sizeof field);

  char lengthText[8];
  std::uint32_t n = 0;
  // A short read leaves n at 0 and the header is refused; "00000123" gives 123, while "-0000001"
  // gives 4294967295, above the bound.
  if (stream.Read(lengthText, sizeof lengthText) == sizeof lengthText)
    n = ParseULong(std::string_view(lengthText, sizeof lengthText));
  if (n == 0 || n > kMaxJsonLength) return false;

  std::string json(n, '\0');
  // A short JSON read clears the text, so ParseJson gets length 0 and gives the null value, which
  // HasKeyTypes refuses.
  if (stream.Read(json.data(), n) != n) json.clear();
  const Json::Value value = ParseJson(json.data(), json.size());
  if (!HasKeyTypes(value)) return false;

  if (checks == HeaderChecks::Extractable &&
      (value["path"].asString().empty() || value["length"].asUInt64() == 0))
    return false;

  header.isBaseApk = value["isBaseApk"].asBool();
  header.packageName = value["packageName"].asString();
  header.path = value["path"].asString();
  header.length = value["length"].asUInt64();
  // A missing "zipInfo" reads as null, not an object.
  header.isArchive = value["zipInfo"].isObject();
  return true;
}

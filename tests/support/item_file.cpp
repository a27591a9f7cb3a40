/*
 * Builds item-file bytes for tests: Json renders ItemFields as one compact JSON object,
 * LengthField formats its byte count, and ItemFileBytes joins four fixed bytes, that field, the
 * JSON and the payload, which WriteItemFile stores through WriteFile.
 */
#include "tests/support/item_file.h"

#include <json/value.h>
#include <json/writer.h>

#include <cstdio>

#include "tests/support/temp_dir.h"

namespace testing_support {

std::string ItemFields::Json() const {
  Json::Value v(Json::objectValue);
  v["fileType"] = fileType;
  v["isBaseApk"] = isBaseApk;
  v["md5"] = md5;
  v["packageName"] = packageName;
  v["path"] = path;
  v["length"] = Json::UInt64(length);
  // The key exists only when zipInfo is true, and then holds an empty object.
  if (zipInfo) v["zipInfo"] = Json::Value(Json::objectValue);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, v);
}

std::string LengthField(std::uint64_t n) {
  char text[32];
  // At least eight digits: 123 gives "00000123"; a number of nine or more digits is not cut, so
  // the field grows past eight characters.
  std::snprintf(text, sizeof text, "%08llu", static_cast<unsigned long long>(n));
  return text;
}

std::string ItemFileBytes(std::string_view json, std::string_view payload,
                          std::optional<std::string_view> lengthField) {
  std::string bytes("\x01\x00\x00\x00", 4);
  bytes += lengthField ? std::string(*lengthField) : LengthField(json.size());
  bytes += json;
  bytes += payload;
  return bytes;
}

void WriteItemFile(const std::filesystem::path& file, std::string_view json,
                   std::string_view payload, std::optional<std::string_view> lengthField) {
  WriteFile(file, ItemFileBytes(json, payload, lengthField));
}

}  // namespace testing_support

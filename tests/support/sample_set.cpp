/*
 * WriteSampleSet fills a BackupSet with six items and returns the files a job for kSamplePackage
 * is expected to leave; ReadTree returns the actual output tree in the same path-to-content form,
 * so a test can compare the two maps directly.
 */
#include "tests/support/sample_set.h"

#include "tests/support/archive_writer.h"
#include "tests/support/backup_set.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

std::map<std::string, std::string> WriteSampleSet(const std::filesystem::path& root) {
  BackupSet set(root);
  ItemFields fields;
  fields.packageName = kSamplePackage;
  // add reuses fields and changes only path, so packageName stays kSamplePackage and zipInfo stays
  // false for items 1 to 4.
  auto add = [&](const std::string& item, const std::string& androidPath,
                 const std::string& content) {
    fields.path = androidPath;
    set.AddItem(item, fields, content);
  };
  std::string large(1048576 + 21, '\0');
  // 1048597 bytes whose value changes with position: i = 255 gives 1785 + 1 = 1786, stored as byte
  // 250.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = char(i * 7 + i / 255);

  add("item1", "/data/user/0/com.tencent.mm/files/a.txt", "private file");
  add("item2", "/data/user/999/com.tencent.mm/files/b.bin", large);
  add("item3", "/storage/emulated/0/Pictures/中文.jpg", "shared picture");
  add("item4", "/data/user/0/com.tencent.mm/../../../escape", "must not be written");
  fields.zipInfo = true;
  fields.path = "/data/user/0/com.tencent.mm/archive";
  set.AddItem(
      "item5", fields,
      MakeArchive(ArchiveFormat::kZip, {File("data/user/0/com.tencent.mm/db/x.db", "database"),
                                        File("storage/emulated/0/Download/y.txt", "download")}));
  ItemFields other;
  other.packageName = "com.other";
  other.path = "/data/user/0/com.other/z";
  set.AddItem("item6", other, "other package");

  // item4 and item6 have no entry here, so the expected tree holds neither the path that climbs
  // out of the package folder nor the other package's file.
  return {
      {"com.tencent.mm/files/a.txt", "private file"},
      {"clone/com.tencent.mm/files/b.bin", large},
      {"storage/storage/emulated/0/Pictures/中文.jpg", "shared picture"},
      {"com.tencent.mm/db/x.db", "database"},
      {"storage/Download/y.txt", "download"},
  };
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      tree[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path());
  }
  return tree;
}

}  // namespace testing_support

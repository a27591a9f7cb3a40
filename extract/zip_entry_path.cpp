/*
 * Rewrites an archive entry's path by stripping known Android prefixes: owner-user data goes to
 * the root, user 999's data under "clone", and shared storage of the listed users under "storage".
 * An entry matching none of these keeps its path, a line is printed, and true is still returned so
 * it is extracted.
 */
#include "extract/zip_entry_path.h"

#include <cstdio>

namespace {

// Each built on first use, once, even when two jobs reach it together.
const FPath& OwnerDataPrefix() {
  static const FPath prefix = FPath::FromAnsi("data/user/0/");
  return prefix;
}

const FPath& CloneDataPrefix() {
  static const FPath prefix = FPath::FromAnsi("data/user/999/");
  return prefix;
}

const FPath& StoragePrefix() {
  static const FPath prefix = FPath::FromAnsi("storage/");
  return prefix;
}

struct StorageUserPrefixes {
  FPath items[4];
};

const StorageUserPrefixes& StorageUsers() {
  static const StorageUserPrefixes prefixes{{FPath::FromAnsi("emulated/0/"),
                                             FPath::FromAnsi("emulated/999/"),
                                             FPath::FromAnsi("ace-999/"), FPath::FromAnsi("999/")}};
  return prefixes;
}

// entryPath becomes folder/entryPath.
void PlaceUnder(const char* folder, FPath& entryPath) {
  FPath placed = FPath::FromAnsi(folder);
  placed.Append(entryPath);
  entryPath.text = std::move(placed.text);
}

}  // namespace

bool MapZipEntryPath(FPath& entryPath) {
  if (entryPath.StripPrefix(OwnerDataPrefix())) return true;
  if (entryPath.StripPrefix(CloneDataPrefix())) {
    PlaceUnder("clone", entryPath);
    return true;
  }
  if (entryPath.StripPrefix(StoragePrefix())) {
    // "storage/" is already gone here, so "storage/emulated/0/DCIM/a.jpg" becomes
    // "storage/DCIM/a.jpg", while an unlisted user's "storage/sdcard1/x" is left as "sdcard1/x".
    for (const FPath& user : StorageUsers().items) {
      if (entryPath.StripPrefix(user)) {
        PlaceUnder("storage", entryPath);
        return true;
      }
    }
    std::printf("quor unknow zip storage path:%s \n", entryPath.ToAnsi().c_str());
    return true;
  }
  std::printf("quor unknow zip path:%s \n", entryPath.ToAnsi().c_str());
  return true;
}

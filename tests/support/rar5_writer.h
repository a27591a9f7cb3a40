// RAR5 archives built byte by byte, for fixtures libarchive's writer cannot make (it writes no
// RAR): stored entries whose headers say what a test needs them to, true or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct Rar5Entry {
  std::string name;
  std::string data;  // stored as it is
  // The size the header declares; the data's own size when not given.
  std::optional<std::uint64_t> declaredSize{};
  std::uint64_t mode = 0100644;  // Unix mode bits; without type bits the entry has no type
  bool directory = false;        // the header's directory flag, whatever the data
};

// A RAR5 archive of the entries, made from a Unix host; solid sets the archive's solid flag.
std::string MakeRar5(const std::vector<Rar5Entry>& entries, bool solid = false);

}  // namespace testing_support

// One backup set with every kind of item, and the output tree a job for its package must
// leave: for the whole-tool tests (the dialog's, and the real program's under X).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testing_support {

inline constexpr char kSamplePackage[] = "com.tencent.mm";

// Writes the set below root (root/App/...) with BackupSet::kPassword as its password, and
// returns the expected output: relative path -> content.
std::map<std::string, std::string> WriteSampleSet(const std::filesystem::path& root);

// Every regular file below root: relative path -> content.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& root);

}  // namespace testing_support

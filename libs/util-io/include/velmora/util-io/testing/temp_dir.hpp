// Test helpers: a temporary folder removed at the end of the test, and small file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::util_io::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file as bytes; fails the current test when unreadable.
std::string read_file(const std::filesystem::path& path);

}  // namespace velmora::util_io::testing

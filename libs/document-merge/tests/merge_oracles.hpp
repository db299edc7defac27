// The outside programs that the line merge is checked against: GNU `diff3 -m` and
// `git merge-file --diff3`, run for real on files in a temporary folder.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::document_merge::testing {

enum class Oracle { diff3, git };

inline std::string_view oracle_name(Oracle o) {
  return o == Oracle::diff3 ? "diff3 -m" : "git merge-file";
}

// The oracle's merged text, or none when it could not be run.
inline std::optional<std::string> run_merge_oracle(Oracle oracle, std::string_view base,
                                                   std::string_view ours,
                                                   std::string_view theirs) {
  util_io::testing::TempDir dir;
  util_io::testing::write_file(dir / "base", base);
  util_io::testing::write_file(dir / "ours", ours);
  util_io::testing::write_file(dir / "theirs", theirs);
  const std::string files = " '" + (dir / "ours").string() + "' '" + (dir / "base").string() +
                            "' '" + (dir / "theirs").string() + "'";
  // Both exit with a non-zero status when they wrote conflicts; only the text matters here.
  const std::string command =
      oracle == Oracle::diff3
          ? "diff3 -m -L ours -L original -L theirs" + files
          : "git merge-file --diff3 -p -L ours -L original -L theirs" + files;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"),
                                             ::pclose);
  if (!pipe) {
    return std::nullopt;
  }
  std::string out;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) {
    out.append(buf.data(), n);
  }
  const int status = ::pclose(pipe.release());
  // 127: the shell found no such program.
  if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace velmora::document_merge::testing

// Shared pieces of the grammar-service tests: the stand-in server's zip in LanguageTool's
// layout, a tar.gz builder and an installed folder using this machine's Java.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

#include "velmora/languagetool/lt_state.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "zip_builder.hpp"

namespace velmora::languagetool::testing {

inline std::string stand_in_zip() {
  return rclone::testing::zip_of({{"LanguageTool-6.6/", ""},
                                  {"LanguageTool-6.6/languagetool-server.jar", util_io::testing::read_file(STAND_IN_JAR)},
                                  {"LanguageTool-6.6/README.md", "stand-in"}});
}

struct TarEntry {
  std::string name;
  std::string bytes;
  int mode = 0644;
};

inline std::string tar_gz_of(const std::vector<TarEntry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_add_filter_gzip(a);
  archive_write_open(
      a, &out, nullptr,
      [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* x = archive_entry_new();
    archive_entry_set_pathname(x, e.name.c_str());
    archive_entry_set_filetype(x, AE_IFREG);
    archive_entry_set_perm(x, e.mode);
    archive_entry_set_size(x, static_cast<la_int64_t>(e.bytes.size()));
    archive_write_header(a, x);
    archive_write_data(a, e.bytes.data(), e.bytes.size());
    archive_entry_free(x);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// An install folder holding the stand-in jar where the install check looks, run by `java`.
inline LanguageToolState installed_state(const Path& install_dir, std::string java = "java",
                                         std::chrono::seconds timeout = std::chrono::seconds(30)) {
  LtConfig config{install_dir, "6.6", "http://127.0.0.1:9/lt.zip", "", std::nullopt, std::nullopt, timeout};
  util_io::testing::write_file(server_jar_path(install_dir, "6.6"), util_io::testing::read_file(STAND_IN_JAR));
  util_io::testing::write_file(install_dir / "version.json", write_version_json({"6.6", "", java, java == "java"}));
  return make_languagetool_state(config);
}

}  // namespace velmora::languagetool::testing

// Shared pieces of the grammar-service tests: the stand-in server's zip in LanguageTool's
// layout and an installed folder using this machine's Java.
#pragma once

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

// An install folder holding the stand-in jar where the install check looks, run by `java`.
inline LanguageToolState installed_state(const Path& install_dir, std::string java = "java",
                                         std::chrono::seconds timeout = std::chrono::seconds(30)) {
  LtConfig config{install_dir, "6.6", "http://127.0.0.1:9/lt.zip", "", std::nullopt, std::nullopt, timeout};
  util_io::testing::write_file(server_jar_path(install_dir, "6.6"), util_io::testing::read_file(STAND_IN_JAR));
  util_io::testing::write_file(install_dir / "version.json", write_version_json({"6.6", "", java, java == "java"}));
  return make_languagetool_state(config);
}

}  // namespace velmora::languagetool::testing

// The file filters of the shell's open and save dialogs, from the interface's `filters`
// argument ([{name, extensions}]), as glob patterns GTK matches.
#pragma once

#include <string>
#include <vector>

#include "velmora/app/json.hpp"

namespace velmora::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.docx" as "*.[dD][oO][cC][xX]": GTK 3 globs are case-sensitive
};

// The filters named in `args["filters"]`; malformed entries and extensions that are not plain
// names (empty, or holding glob marks or "/") are left out, and a filter left with no
// extension is dropped. A leading "." or "*." of an extension is allowed. A filter without a
// name is named after its extensions.
std::vector<FileFilter> dialog_filters(const app::Json& args);

// The glob matching names that end in "." + `extension`, ASCII letters in either case.
std::string extension_pattern(const std::string& extension);

}  // namespace velmora::shell

// The one rule that turns a path into the project-relative text used by the layout, the index,
// events and replies: components joined with "/". Pure function; thread-safe.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::binder_model {

// The part of `path` below `base` (compared component by component; the whole path when it is
// not below `base`, so an empty base keeps every path whole), its components joined with "/".
// A leading "." survives, ".." always stays, a leading separator becomes the component "/",
// and invalid UTF-8 becomes U+FFFD. Never fails; an empty remainder gives the empty text.
std::string normalize_rel_path(const std::filesystem::path& base,
                               const std::filesystem::path& path);

}  // namespace velmora::binder_model

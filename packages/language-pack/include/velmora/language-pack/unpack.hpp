// Unpacking of a pack archive (tar.gz, from memory) flat into the data folder: every entry is
// written under the last component of its path. Entries named "." or ".." (or with no name)
// are refused; links are neither created nor followed (a link entry becomes an empty file).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::language_pack {

// The failure's cause as text (the caller wraps it as "FST error: {}").
std::expected<void, std::string> unpack_flat(std::string_view archive, const std::filesystem::path& folder);

// The last component of an entry path, trailing slashes ignored; empty when there is none.
std::string last_component(std::string_view path);

}  // namespace velmora::language_pack

// The checks of the shell's own plugin commands that hold no window: what the opener may hand
// to xdg-open, and what the file-system plugin may read.
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::shell {

// http, https and mailto URLs, and absolute paths of existing local files and folders.
bool opener_may_open(std::string_view target);

// Whether `path` (canonicalised) is a file the writer picked in a dialog this run, or lies
// inside one of `folders` (the projects created, opened or imported this run).
bool fs_scope_allows(const std::filesystem::path& path, const std::set<std::filesystem::path>& picked,
                     const std::vector<std::filesystem::path>& folders);

// The bytes of `path` when the file-system scope allows it, read whole; otherwise the refusal
// ("forbidden path: …") or the failure ("could not read …"), never a part taken for the whole.
std::expected<std::string, std::string> read_in_fs_scope(const std::filesystem::path& path,
                                                          const std::set<std::filesystem::path>& picked,
                                                          const std::vector<std::filesystem::path>& folders);

}  // namespace velmora::shell

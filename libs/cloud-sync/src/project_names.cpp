/*
 * Turns a project's folder or its free-form name into names fit for a disk folder or a remote, and
 * builds paths from them. Free text is rewritten by safe_project_name, while a folder name that
 * must be used as it stands only passes or fails a check, and failure gives an error text instead
 * of a path. No state is shared; the display name and the keep-theirs path consult the file
 * system, and the other results depend on the arguments alone.
 */
#include "velmora/cloud-sync/project_names.hpp"

#include <fmt/format.h>

#include <system_error>

#include "velmora/project-manager/paths.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::cloud_sync {

namespace fs = std::filesystem;

namespace {

bool is_forbidden(char32_t c) {
  switch (c) {
    case U'/': case U'\\': case U':': case U'*': case U'?':
    case U'"': case U'<': case U'>': case U'|': case U'\0':
      return true;
    default:
      return false;
  }
}

// Also true for an empty string, so callers that care about emptiness test it separately.
bool only_dots(std::string_view s) { return s.find_first_not_of('.') == std::string_view::npos; }

// One folder name that stays inside the folder holding it.
bool is_plain_folder_name(std::string_view name) {
  // The explicit length 3 puts the NUL into the searched set; a plain literal would end before it.
  return !name.empty() && !only_dots(name) && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                                   std::string_view::npos;
}

// The final name of a path as the synchronisation shows it: trailing separators and "."
// components are passed over; ".." or a bare root has none.
std::string final_name(const fs::path& path) {
  fs::path p = path;
  // For "Draft.velmora/" the filename is empty and parent_path() drops only the separator, leaving
  // "Draft.velmora". The has_relative_path() test ends the loop at a bare root, whose parent is
  // itself.
  while (p.has_relative_path() && (p.filename().empty() || p.filename() == ".")) {
    p = p.parent_path();
  }
  if (!p.has_relative_path() || p.filename() == "..") return {};
  return util_io::path_display(p.filename());
}

}  // namespace

std::string project_display_name(const fs::path& root) {
  // Settings that fail to load and settings with an empty name both fall through to the folder
  // name.
  if (auto settings = project_model::load_settings(root); settings && !settings->name.empty()) {
    return settings->name;
  }
  std::string name = final_name(root);
  const std::string suffix = "." + std::string(project_manager::project_folder_extension);
  // The comparison is case-sensitive, so a folder ending in ".VELMORA" keeps its ending.
  if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  return name;
}

std::string safe_project_name(std::string_view raw_name) {
  // Ill-formed bytes become U+FFFD: a folder name must be text on every remote.
  const std::string lossy = util_io::utf8_lossy(raw_name);
  const std::string_view project_name = lossy;
  std::string out;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < project_name.size();) {
    const std::size_t start = pos;
    // Moves pos past the character, so start to pos spans its bytes and they can be copied
    // unchanged below.
    const char32_t c = util_io::next_code_point(project_name, pos);
    if (is_forbidden(c) || util_io::is_white_space(c)) {
      // A run of forbidden characters and white space becomes one space, written only once a kept
      // character follows. "a/: b" gives "a b", and nothing is left at either end.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(project_name.substr(start, pos - start));
  }
  // "." and ".." would name a folder itself or its parent, so names made only of dots are replaced
  // as well.
  if (out.empty() || only_dots(out)) return "Project";
  return out;
}

std::expected<std::string, std::string> remote_project_path(std::string_view remote_name,
                                                            std::string_view remote_base,
                                                            std::string_view folder) {
  if (!is_plain_folder_name(folder)) {
    return std::unexpected(fmt::format("refusing the remote folder name {}: it would not stay "
                                       "inside {}:{}",
                                       util_io::json::debug_quoted(folder), remote_name,
                                       remote_base));
  }
  return fmt::format("{}:{}/{}", remote_name, remote_base, folder);
}

std::expected<fs::path, std::string> download_folder_path(const fs::path& parent,
                                                          std::string_view project_name,
                                                          std::size_t attempt) {
  const std::string safe = safe_project_name(project_name);
  const std::string_view extension = project_manager::project_folder_extension;
  // Attempts 0 and 1 both give the unnumbered name; numbering starts with "_2".
  const std::string name = attempt <= 1 ? fmt::format("{}.{}", safe, extension)
                                        : fmt::format("{}_{}.{}", safe, attempt, extension);
  if (!is_plain_folder_name(name)) {
    return std::unexpected(fmt::format("refusing the download folder name {}: it would not stay "
                                       "inside {}",
                                       util_io::json::debug_quoted(name),
                                       util_io::path_display(parent)));
  }
  return parent / fs::path(name);
}

fs::path before_keep_theirs_path(const fs::path& folder, const fs::path& target) {
  const std::string name = final_name(target);
  for (std::size_t i = 1;; ++i) {
    const fs::path candidate =
        folder / fs::path(i == 1 ? fmt::format("{}.before-keep-theirs", name)
                                 : fmt::format("{}.before-keep-theirs.{}", name, i));
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as a taken name. The name
    // found is only returned, not reserved: the caller creates the file.
    const fs::file_status status = fs::symlink_status(candidate, ec);
    if (ec || !fs::exists(status)) return candidate;
  }
}

}  // namespace velmora::cloud_sync

/*
 * Chooses titles whose file names are free and checks whether names can be stored at all. New
 * nodes are tested against both the disk and the paths held by the tree, while copies are tested
 * against the target folder on disk only. Free names are found by trying numbered candidates in
 * turn, so the result holds only until something else takes the name.
 */
#include "velmora/command-api/binder_names.hpp"

#include <fmt/format.h>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/binder_paths.hpp"
#include "velmora/command-api/error_conversions.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace fs = std::filesystem;

namespace {

// Folders and images get no ending here, so their names are compared without one.
std::string_view ending_of(bm::NodeKind kind) {
  switch (kind) {
    case bm::NodeKind::document: return ".md";
    case bm::NodeKind::canvas: return ".flow.json";
    case bm::NodeKind::folder:
    case bm::NodeKind::image: return "";
  }
  return "";
}

CommandError unusable_name(std::string_view name) {
  return CommandError::invalid_input(fmt::format("Cannot use \"{}\" as a file name", name));
}

}  // namespace

std::expected<std::string, CommandError> unique_node_title(const bm::BinderTree& tree,
                                                           const std::optional<std::string>& parent,
                                                           bm::NodeKind kind,
                                                           const std::string& title) {
  // The candidate's path is its parent's path joined with its own file name, the same as
  // node_disk_path would give once it is inserted.
  fs::path parent_rel;
  if (parent) {
    auto rel = bm::node_disk_path(tree, *parent);
    if (!rel) return std::unexpected(tree_error_to_command_error(rel.error()));
    parent_rel = *rel;
  }
  // The tree is asked as well as the disk, since a node keeps its claim on a path even when its
  // file is missing there.
  const std::unordered_set<std::string> held = node_paths(tree);
  bm::BinderNode probe;
  probe.kind = kind;
  // The first try is the title as given, then numbers from 2: "Scene", "Scene 2", "Scene 3". The
  // limit makes the search end with an error instead of going on without bound.
  for (int n = 1; n <= kMaxTitleCandidates; ++n) {
    probe.title = n == 1 ? title : fmt::format("{} {}", title, n);
    const fs::path rel = parent_rel / bm::node_file_name(probe);
    if (!path_exists(tree.root / rel) && !held.contains(bm::normalize_rel_path({}, rel))) return probe.title;
  }
  return std::unexpected(CommandError::io("could not find a free filename"));
}

// A locale such as "es" or "es-MX" gives the Spanish word; others, an empty one included, give the
// English one.
std::string_view copy_word(std::string_view locale) {
  return locale.size() >= 2 && locale.starts_with("es") ? "Copia" : "Copy";
}

// Returns the title unchanged when it is free. Otherwise, with "Map" and "Map Copy" taken, the
// result is "Map Copy 2".
std::string unique_copy_name(const fs::path& target_folder, const std::string& title,
                             bm::NodeKind kind, std::string_view locale) {
  const std::string_view ending = ending_of(kind);
  const auto taken = [&](const std::string& name) {
    // The test uses the sanitized name, since two different titles can lead to the same file name.
    return path_exists(target_folder / (bm::sanitize_file_name(name) + std::string(ending)));
  };
  if (!taken(title)) return title;
  const std::string_view word = copy_word(locale);
  std::string candidate = fmt::format("{} {}", title, word);
  for (std::uint64_t n = 2; taken(candidate); ++n) candidate = fmt::format("{} {} {}", title, word, n);
  return candidate;
}

// The sanitized form is what gets judged, so a title is refused only if it is still not storable
// after cleaning.
std::expected<void, CommandError> check_title_file_name(std::string_view title) {
  if (!bm::is_storable_file_name(bm::sanitize_file_name(title))) return std::unexpected(unusable_name(title));
  return {};
}

// An image's name is checked as given, without sanitizing, so separators and ".." are refused
// here; they could point to another folder.
std::expected<void, CommandError> check_image_file_name(std::string_view file_name) {
  const bool separators = file_name.find_first_of("/\\") != std::string_view::npos;
  if (separators || file_name == ".." || !bm::is_storable_file_name(file_name)) {
    return std::unexpected(unusable_name(file_name));
  }
  return {};
}

std::string image_title_from_file_name(std::string_view file_name) {
  // fs::path::stem: "map.png" → "map", ".png" → ".png", "map" → "map".
  std::string stem = fs::path(std::string(file_name)).stem().string();
  return stem.empty() ? std::string(file_name) : stem;
}

}  // namespace velmora::command_api

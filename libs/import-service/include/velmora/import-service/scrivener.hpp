// The Scrivener bundle reader's binder items.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/import-service/import_tree.hpp"

namespace velmora::import_service {

struct ScrivenerItem {
  std::string uuid;
  std::string title;
  std::vector<ScrivenerItem> children;
  bool is_folder = false;
  bool is_text = false;
};

// The finished top-level items of a .scrivx text; malformed XML ends the walk quietly.
std::vector<ScrivenerItem> parse_scrivener_binder(std::string_view scrivx);
void drop_trash_items(std::vector<ScrivenerItem>& items);
void fill_untitled(ScrivenerItem& item);
std::optional<ImportNode> convert_binder_item(const ScrivenerItem& item, const std::filesystem::path& bundle_root);
std::vector<ImportNode> convert_binder_items(const std::vector<ScrivenerItem>& items,
                                             const std::filesystem::path& bundle_root);

}  // namespace velmora::import_service

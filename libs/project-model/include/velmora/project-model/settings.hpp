// The project settings (settings.json): identity, book metadata, language and backup
// preferences; exact JSON text and strict reading. Stateless functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/project-model/layout_error.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::project_model {

// Empty texts stand for absent.
struct ProjectSettings {
  std::uint32_t version = 2;
  std::string name;
  std::string author;
  std::string default_language = "en";
  bool backup_enabled = true;
  std::uint32_t backup_interval_mins = 30;
  std::uint32_t backup_keep_count = 10;
  std::string backup_dir;
  std::string subtitle;
  std::string author_full_name;
  std::string author_sort;
  std::string publisher;
  std::string description;
  std::string copyright;
  std::vector<std::string> keywords;
  std::string created;
  bool operator==(const ProjectSettings&) const = default;
};

// version 2, the name, language "en", backups on every 30 minutes keeping 10, all else empty.
ProjectSettings new_project_settings(std::string_view name);

// "<root>/settings.json"; a missing file is an Io error like any other read failure.
std::expected<ProjectSettings, LayoutError> load_settings(const std::filesystem::path& root);
std::expected<void, LayoutError> save_settings(const std::filesystem::path& root,
                                               const ProjectSettings& settings);

util_io::json::Result<ProjectSettings> parse_project_settings(std::string_view bytes);
util_io::json::Status write_project_settings_json(const ProjectSettings& settings, std::string& out);

// The member's position 0 (`version`) .. 15 (`created`); 16 for any other key (skipped).
std::size_t visit_settings_field(std::string_view key);

}  // namespace velmora::project_model

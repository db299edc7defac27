/*
 * Lists the projects in a folder, sorted by name without regard to case. The folder is created
 * first if needed, so a first use gives an empty list.
 */
#include "velmora/command-api/device_projects.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace pm = project_manager;

namespace {

std::string lower_case(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

}  // namespace

std::expected<std::vector<pm::DeviceProject>, CommandError> list_device_projects(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(CommandError::io("projects folder: " + ec.message()));

  struct Found {
    pm::DeviceProject project;
    std::string key;
  };
  std::vector<Found> found;
  fs::directory_iterator listing(dir, ec);
  if (!ec) {
    while (auto project = pm::next_device_project(listing)) {
      // Taken before the project is moved from on the next line, and kept so that sorting does not
      // convert names again at each comparison.
      std::string key = lower_case(project->name);
      found.push_back(Found{std::move(*project), std::move(key)});
    }
  }
  // Stable: projects whose lower-cased names are equal keep the listing's order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });
  std::vector<pm::DeviceProject> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.project));
  return out;
}

}  // namespace velmora::command_api

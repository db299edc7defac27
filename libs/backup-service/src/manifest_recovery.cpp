/*
 * Rebuilds manifest entries from the archives themselves when the manifest is lost. Each candidate
 * passes a chain of checks, from file type through the stamp in its name and its zip directory to
 * a project id marker shared with the project folder; the first check that fails puts it in
 * left_out with the reason. Those that pass are sorted by age and returned as entries. The disk is
 * only read.
 */
#include "manifest_recovery.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>
#include <tuple>

#include <fmt/format.h>

#include "velmora/project-manager/project_id.hpp"
#include "velmora/util-io/utf8.hpp"
#include "zip_directory.hpp"

namespace velmora::backup_service::detail {

namespace fs = std::filesystem;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The ids of the valid markers among top-level names.
template <class Names>
std::set<std::string> marker_ids(const Names& names) {
  std::set<std::string> ids;
  for (std::string_view name : names) {
    if (const auto id = project_manager::project_id_of_marker_name(name)) ids.emplace(*id);
  }
  return ids;
}

// A listing that fails yields the ids found up to then; with none at all, recover_archives accepts
// no archive.
std::set<std::string> project_ids(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return marker_ids(names);
}

}  // namespace

std::optional<NameStamp> stamp_of_backup_name(std::string_view name) {
  // "backup-" + YYYY-MM-DDTHH_MM_SS, the only stamp a backup's own timestamp gives.
  constexpr std::string_view prefix = "backup-", suffix = ".zip", shape = "dddd-dd-ddTdd_dd_dd";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (rest.size() < shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !is_digit(rest[i]) : rest[i] != shape[i]) return std::nullopt;
  }
  // The file name has '_' where the time has ':', so the replacement restores "09:30:00" from
  // "09_30_00". A name without a number counts as the first of its second, n = 1.
  NameStamp stamp{std::string(rest.substr(0, shape.size())), 1};
  std::replace(stamp.created_at.begin(), stamp.created_at.end(), '_', ':');
  rest.remove_prefix(shape.size());
  if (!rest.empty()) {
    // The "-<n>" of a second backup in the same second, n from 2.
    if (rest.size() < 2 || rest.front() != '-' || rest[1] == '0') return std::nullopt;
    rest.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), stamp.n);
    // Refuses trailing characters, a number too large for the type, and "-1", since the first
    // backup carries no number.
    if (ec != std::errc() || ptr != rest.data() + rest.size() || stamp.n < 2) return std::nullopt;
  }
  return stamp;
}

RecoveredArchives recover_archives(const fs::path& backups_dir, const fs::path& project_root, std::string_view skip_name) {
  RecoveredArchives out;
  const std::set<std::string> ids = project_ids(project_root);
  std::vector<std::tuple<std::string, unsigned long long, BackupEntry>> found;
  std::error_code ec;
  for (fs::directory_iterator it(backups_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // create_backup passes the archive it has just written and adds that entry itself; taking it
    // in here would list it twice.
    if (name == skip_name || !is_backup_file_name(name)) continue;
    auto leave = [&](std::string_view why) { out.left_out.push_back(fmt::format("{} ({})", util_io::utf8_lossy(name), why)); };
    std::error_code type_ec;
    // symlink_status does not follow links, so a link to an archive is left out too.
    if (!fs::is_regular_file(fs::symlink_status(it->path(), type_ec))) {
      leave("not a plain file");
      continue;
    }
    const auto stamp = stamp_of_backup_name(name);
    if (!stamp) {
      leave("its name gives no time of creation");
      continue;
    }
    auto directory = read_zip_directory(it->path());
    if (!directory) {
      leave(directory.error().text);
      continue;
    }
    std::vector<std::string_view> top;
    std::uint64_t size = 0;
    for (const DirectoryEntry& e : *directory) {
      // Folder entries end in '/', so only top-level files are looked at for markers. The views
      // point into the directory's names and must not outlive it.
      if (e.name.find('/') == std::string::npos) top.push_back(e.name);
      size += e.size;
    }
    const std::set<std::string> held = marker_ids(top);
    if (ids.empty() || std::ranges::none_of(held, [&](const std::string& id) { return ids.contains(id); })) {
      leave("it does not carry this project's id");
      continue;
    }
    found.emplace_back(stamp->created_at, stamp->n, BackupEntry{name, stamp->created_at, "", size});
  }
  // Archives found before the listing broke off are still returned; this line tells the reader
  // that the list may be incomplete.
  if (ec) out.left_out.push_back(fmt::format("the folder's other archives (it could not be listed: {})", ec.message()));
  // Stamps have a fixed width, so text order is time order; n is compared as a number, which puts
  // "-10" after "-2".
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
  });
  for (auto& f : found) out.entries.push_back(std::move(std::get<2>(f)));
  std::ranges::sort(out.left_out);
  return out;
}

}  // namespace velmora::backup_service::detail

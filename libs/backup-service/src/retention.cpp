#include "velmora/backup-service/retention.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "velmora/backup-service/backup.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::backup_service {

namespace fs = std::filesystem;

namespace {

std::vector<std::string_view> split_dash(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = text.find('-', start);
    pieces.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return pieces;
}

template <class T>
std::optional<T> read_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view prefix(std::string_view text, std::size_t n) { return text.substr(0, std::min(n, text.size())); }

}  // namespace

std::string week_key(std::string_view created_at) {
  const auto pieces = split_dash(created_at);
  if (pieces.size() < 2) return std::string(prefix(created_at, 7));
  const std::int32_t year = read_number<std::int32_t>(pieces[0]).value_or(0);
  const std::uint32_t month = read_number<std::uint32_t>(pieces[1]).value_or(0);
  std::string_view day_text = "01";
  if (pieces.size() >= 3 && pieces[2].size() >= 2) day_text = pieces[2].substr(0, 2);
  std::uint32_t day = 1;
  if (day_text.front() == '+') {
    day = read_number<std::uint32_t>(day_text.substr(1)).value_or(1);
  } else {
    day = read_number<std::uint32_t>(day_text).value_or(1);
  }
  static constexpr std::uint32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::uint64_t before = 0;
  // Month 14 and beyond (only in a hand-edited manifest) count as the whole year.
  for (std::uint32_t m = 1; m < month && m <= 12; ++m) before += lengths[m - 1];
  const std::uint64_t week = (before + day) / 7 + 1;
  return fmt::format("{}-W{:02}", year, week);
}

bool prune_backup_entry(const BackupEntry& entry, const std::set<std::string>& keep, const fs::path& backups_dir,
                        std::uint64_t& removed) {
  if (keep.contains(entry.filename)) return true;
  if (!is_backup_file_name(entry.filename)) {
    util_io::log_warn(retention_log_target, "retention: not touching {}: not a backup archive name", entry.filename);
    return true;
  }
  const fs::path path = backups_dir / entry.filename;
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  if (!ec) {
    fs::remove(path, ec);
    if (ec) {
      util_io::log_warn(retention_log_target, "retention: failed to remove {}: {}", entry.filename, ec.message());
      return true;
    }
  }
  ++removed;
  util_io::log_info(retention_log_target, "retention: pruned {}", entry.filename);
  return false;
}

std::expected<void, BackupError> apply_retention(const fs::path& backups_dir, const RetentionPolicy& policy) {
  auto lock = lock_backups_dir(backups_dir);
  auto manifest = load_manifest(backups_dir);
  if (!manifest) return std::unexpected(BackupError::manifest(manifest.error()));
  if (manifest->entries.empty()) return {};
  // Newest first; of entries stamped in the same second the one stored later is the newer (it
  // was made later, under a suffixed name), so a backup just made is never the one pruned.
  std::vector<BackupEntry> sorted(manifest->entries.rbegin(), manifest->entries.rend());
  std::ranges::stable_sort(sorted, [](const BackupEntry& a, const BackupEntry& b) { return a.created_at > b.created_at; });

  // An archive gone from the folder (deleted by hand) is no backup: it takes no day, week or
  // month, lest the one really there be deleted in its stead, and unless kept as the newest or
  // the last stored its entry is dropped below.
  auto gone = [&](const BackupEntry& e) {
    if (!is_backup_file_name(e.filename)) return false;
    std::error_code ec;
    return fs::symlink_status(backups_dir / e.filename, ec).type() == fs::file_type::not_found;
  };
  std::vector<BackupEntry> present;
  std::ranges::copy_if(sorted, std::back_inserter(present), [&](const BackupEntry& e) { return !gone(e); });

  // Creation appends, so the entry stored last is the backup this run follows: it stays too,
  // even when a clock once set ahead dated older entries after it (the writer was told it exists).
  std::set<std::string> keep{sorted.front().filename, manifest->entries.back().filename};
  std::vector<std::string> days, weeks, months;
  auto consider = [&](std::vector<std::string>& seen, std::string key, std::uint64_t limit, const std::string& name) {
    if (std::ranges::find(seen, key) != seen.end()) return;
    seen.push_back(std::move(key));
    if (seen.size() <= limit) keep.insert(name);
  };
  for (const BackupEntry& e : present) {
    consider(days, std::string(prefix(e.created_at, 10)), policy.days, e.filename);
    consider(weeks, week_key(e.created_at), policy.weeks, e.filename);
    consider(months, std::string(prefix(e.created_at, 7)), policy.months, e.filename);
  }
  std::uint64_t removed = 0;
  std::vector<BackupEntry> kept;
  for (const BackupEntry& e : sorted) {
    if (prune_backup_entry(e, keep, backups_dir, removed)) kept.push_back(e);
  }
  if (removed == 0) return {};
  manifest->entries = std::move(kept);
  if (auto saved = save_manifest(backups_dir, *manifest); !saved) return std::unexpected(BackupError::manifest(saved.error()));
  return {};
}

}  // namespace velmora::backup_service

#include "velmora/backup-service/backup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velmora/backup-service/manifest.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "velmora/util-io/utf8.hpp"
#include "manifest_recovery.hpp"
#include "zip_writer.hpp"

namespace velmora::backup_service {

namespace fs = std::filesystem;

bool backup_exclude(std::string_view name) {
  if (name.size() < 2) return false;
  if (name.starts_with(".~")) return true;
  return name.size() >= 12 && name.starts_with("index.sqlite");
}

bool archive_exclude(std::string_view) { return false; }

std::string backup_file_name(std::string_view created_at) {
  std::string stamp;
  std::size_t pos = 0;
  while (pos < created_at.size()) {
    const std::size_t start = pos;
    const auto unit = util_io::decode_utf8(created_at, pos);
    pos += unit.length;
    const char32_t cp = unit.code_point;
    const bool ascii_alnum = (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    // Beyond ASCII only the stamp's own digits and letters would be kept; ours are ASCII, so any
    // other character is replaced like punctuation.
    if (unit.valid && (ascii_alnum || cp == '-')) {
      stamp.append(created_at.substr(start, pos - start));
    } else {
      stamp += '_';
    }
  }
  return fmt::format("backup-{}.zip", stamp);
}

std::unique_lock<std::mutex> lock_backups_dir(const fs::path& backups_dir) {
  static std::mutex map_mutex;
  static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
  std::error_code ec;
  fs::path key = fs::absolute(backups_dir, ec).lexically_normal();
  if (ec) key = backups_dir.lexically_normal();
  std::mutex* folder_mutex = nullptr;
  {
    std::lock_guard guard(map_mutex);
    auto& slot = locks[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    folder_mutex = slot.get();
  }
  return std::unique_lock(*folder_mutex);
}

namespace {

// Whether a file (a link included) or an entry holds the name; an error when the folder cannot
// tell, as every other name would fail alike.
std::expected<bool, BackupError> name_taken(const fs::path& backups_dir, const std::string& name,
                                            const BackupManifest* manifest) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(backups_dir / name, ec);
  if (status.type() != fs::file_type::not_found) {
    if (ec) return std::unexpected(BackupError::io(ec.message()));
    return true;
  }
  if (!manifest) return false;
  return std::ranges::any_of(manifest->entries, [&](const BackupEntry& e) { return e.filename == name; });
}

// Whether `folder` is `root` or lies below it, links resolved.
bool lies_inside(const fs::path& folder, const fs::path& root) {
  std::error_code folder_ec, root_ec;
  const fs::path rel =
      fs::weakly_canonical(folder, folder_ec).lexically_relative(fs::weakly_canonical(root, root_ec));
  return !folder_ec && !root_ec && !rel.empty() && *rel.begin() != "..";
}

// A manifest that does not parse would fail this backup and every later one once its archive is
// written, scheduled ones included, with nothing the writer could do in the application. It is
// kept under a name of its own beside the archives ("manifest.corrupt-<archive stamp>.json") and a
// new manifest starts with the archives of this project found beside it, so that they stay listed
// and retention goes on counting them; when it cannot be moved, the backup fails as before.
std::expected<BackupManifest, BackupManifestError> set_aside_manifest(const fs::path& backups_dir,
                                                                      const fs::path& project_root,
                                                                      std::string_view archive_name,
                                                                      const BackupManifestError& error) {
  constexpr std::string_view prefix = "backup-", suffix = ".zip";
  const std::string_view stamp = archive_name.substr(prefix.size(), archive_name.size() - prefix.size() - suffix.size());
  const fs::path aside = backups_dir / fmt::format("manifest.corrupt-{}.json", stamp);
  if (util_io::rename_no_replace(backups_dir / manifest_file_name, aside)) return std::unexpected(error);
  detail::RecoveredArchives recovered = detail::recover_archives(backups_dir, project_root, archive_name);
  std::string said = fmt::format("backups manifest could not be read ({}); kept as {}, a new one started",
                                 error.message(), aside.string());
  if (!recovered.entries.empty()) said += fmt::format(" with the {} archives found beside it", recovered.entries.size());
  if (!recovered.left_out.empty()) said += fmt::format("; left as they are: {}", fmt::join(recovered.left_out, ", "));
  util_io::log_warn(backup_log_target, "{}", said);
  return BackupManifest{std::move(recovered.entries), std::nullopt};
}

// The unfinished archives of backups whose process ended while writing them (the application quit
// or was killed during a scheduled backup): each a partial copy of the project under a name no
// later backup reuses. An archive still being written holds its lock and is left alone.
void clear_unfinished_archives(const fs::path& backups_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(backups_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(".~") || !is_backup_file_name(std::string_view(name).substr(2))) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0) {
      util_io::log_info(backup_log_target, "removed the unfinished archive {} of an earlier backup", it->path().string());
    }
    ::close(fd);
  }
}

}  // namespace

std::expected<CreatedBackup, BackupError> create_backup(const fs::path& project_root, const fs::path& backups_dir,
                                                        const std::string& label, const std::string& created_at) {
  std::error_code ec;
  fs::create_directories(backups_dir, ec);
  if (ec) return std::unexpected(BackupError::io(ec.message()));
  auto lock = lock_backups_dir(backups_dir);
  clear_unfinished_archives(backups_dir);

  auto before = load_manifest(backups_dir);
  const std::string base = backup_file_name(created_at);
  std::string name = base;
  for (int n = 2;; ++n) {
    auto taken = name_taken(backups_dir, name, before ? &*before : nullptr);
    if (!taken) return std::unexpected(std::move(taken.error()));
    if (!*taken) break;
    name = fmt::format("{}-{}.zip", base.substr(0, base.size() - 4), n);
  }
  const fs::path final_path = backups_dir / name;
  const fs::path temp_path = backups_dir / (".~" + name);

  auto fd = detail::open_for_writing(temp_path);
  if (!fd) return std::unexpected(BackupError::io(fd.error()));
  // Held until the file is closed: another process's backup into this folder leaves it alone.
  (void)::flock(*fd, LOCK_EX | LOCK_NB);
  // An unfinished archive goes with its failure: a backup failing at every interval (a file it
  // cannot read, a full disk) would otherwise leave a partial copy of the project each time.
  auto failed = [&](BackupError error) {
    ::unlink(temp_path.c_str());
    return std::unexpected(std::move(error));
  };
  std::uint64_t total = 0;
  {
    auto zip = detail::ZipWriter::start(*fd);
    if (!zip) {
      ::close(*fd);
      return failed(zip.error());
    }
    // A backups folder inside the project stays out of its backups: each would hold all the
    // earlier ones, and the folder would double with every backup.
    auto walked = detail::walk_project(*zip, project_root, project_root, total, backup_exclude,
                                       lies_inside(backups_dir, project_root) ? backups_dir : fs::path());
    if (walked) walked = zip->finish();
    if (!walked) {
      ::close(*fd);
      return failed(walked.error());
    }
  }
  // The archive's bytes reach the disk before its name does: the manifest written next lists it
  // (and flushes the folder), and after a power cut a listed archive must be whole.
  if (::fsync(*fd) != 0) {
    const int err = errno;
    ::close(*fd);
    return failed(BackupError::io(std::error_code(err, std::generic_category()).message()));
  }
  if (::close(*fd) != 0) return failed(BackupError::io(std::error_code(errno, std::generic_category()).message()));
  fs::rename(temp_path, final_path, ec);
  if (ec) return failed(BackupError::io(ec.message()));
  util_io::log_record({util_io::LogLevel::info, std::string(backup_log_target), "backup written",
                       {{"path", final_path.string()}, {"bytes", std::to_string(total)}}});

  auto manifest = load_manifest(backups_dir);
  if (!manifest && manifest.error().kind == BackupManifestError::Kind::Json) {
    manifest = set_aside_manifest(backups_dir, project_root, name, manifest.error());
  }
  if (!manifest) return std::unexpected(BackupError::manifest(manifest.error()));
  if (!manifest->project_root) manifest->project_root = util_io::utf8_lossy(project_root.string());
  manifest->entries.push_back(BackupEntry{name, created_at, label, total});
  if (auto saved = save_manifest(backups_dir, *manifest); !saved) return std::unexpected(BackupError::manifest(saved.error()));
  return CreatedBackup{name, total};
}

}  // namespace velmora::backup_service

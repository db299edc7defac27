/*
 * Fetches the configured archive, checks it, unpacks one executable and records the version,
 * updating the shared status on the way. The public entry takes the installs lock and hands the
 * work to run_provision, whose early returns carry a failure back as a value; the entry alone
 * turns that result into the closing status. The download callbacks share locals with
 * run_provision, which is how a disk error gets past the transfer's own error type. Unpacking
 * works on paths alone and touches no shared state.
 */
#include "velmora/rclone/provision.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "velmora/language-pack/download.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::rclone {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "rclone::provision";

// archive_read_free also closes an archive that is still open, so each return from unzip_rclone
// releases the file through the unique_ptr.
struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive returns null when it has recorded no message. The text belongs to the archive, so it
// is copied out before the handle is freed.
std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable archive";
}

// Matches on the suffix, so a leading folder does not matter: "some-build/rclone" passes,
// "rclone.1" and "rclone/" do not.
bool is_executable_entry(std::string_view name) {
  return name.ends_with("rclone") && !name.ends_with("/") && !name.ends_with("\\");
}

// Expects the installs lock to be held, because the part file and the ".new" file have fixed names
// that two runs would share.
std::expected<void, RcloneError> run_provision(const RcloneState& state, const StatusEmit& emit,
                                               const ProvisionLimits& limits) {
  // One copy serves the whole run, so a config replaced meanwhile cannot pair one build's URL with
  // another's digest.
  const RcloneConfig config = rclone_config(state);
  // Before start-up has set the folder there is none: never a folder relative to wherever the
  // process happens to run.
  if (!config.install_dir.is_absolute()) return std::unexpected(RcloneError::provision("the install folder is not configured"));
  std::error_code ec;
  fs::create_directories(config.install_dir / "bin", ec);
  if (ec) return std::unexpected(RcloneError::io(ec.message()));
  // The install folder holds rclone.conf with the remotes' tokens: the owner's alone.
  fs::permissions(config.install_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return std::unexpected(RcloneError::io(ec.message()));

  // Asked after the folder's mode is set, so an existing install gets its permissions tightened
  // too.
  if (check_rclone_install(config)) {
    util_io::log_info(kTarget, "rclone {} already installed, skipping provision", config.version);
    return {};
  }
  util_io::log_info(kTarget, "Downloading rclone {} from {}", config.version, config.url);

  const Path part = part_path(config);
  std::ofstream out;
  std::optional<std::uint64_t> total;
  std::uint64_t downloaded = 0;
  language_pack::DownloadLimits dl;
  dl.idle_timeout = limits.idle_timeout;
  dl.fail_on_http_error = true;
  // The handlers can only return a PackError, so the real reason for a disk failure is kept here
  // for the caller to return.
  std::optional<RcloneError> file_failure;
  language_pack::DownloadHandlers handlers;
  // Opening with trunc discards whatever an earlier failed run left in the part file.
  handlers.on_head = [&](std::optional<std::uint64_t> announced) -> std::expected<void, language_pack::PackError> {
    total = announced;
    out.open(part, std::ios::binary | std::ios::trunc);
    if (!out) {
      file_failure = RcloneError::io("create " + part.string() + ": " + std::strerror(errno));
      return std::unexpected(language_pack::PackError::io(""));
    }
    return {};
  };
  handlers.on_chunk = [&](std::string_view chunk) -> std::expected<void, language_pack::PackError> {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) {
      file_failure = RcloneError::io("write " + part.string() + ": " + std::strerror(errno));
      return std::unexpected(language_pack::PackError::io(""));
    }
    // Counted once the stream has accepted the chunk: chunks of 1000 and 500 bytes report 1000,
    // then 1500.
    downloaded += chunk.size();
    auto status = RcloneStatus::downloading(downloaded, total);
    set_rclone_status(state, status);
    if (emit) emit(status);
    return {};
  };
  auto got = language_pack::http_get(config.url, dl, handlers);
  // Asked before the transfer's own result: a handler's refusal is a disk error and must not be
  // reported as an HTTP one.
  if (file_failure) return std::unexpected(*file_failure);
  if (!got) return std::unexpected(RcloneError::http(got.error().detail));
  // Without this, a leftover part file from an earlier run would be checked and unpacked in place
  // of the empty download.
  if (!out.is_open()) (void)handlers.on_head(total);  // an empty body
  if (file_failure) return std::unexpected(*file_failure);
  // Buffered bytes may fail to be written only now, and the steps below read the file back from
  // disk.
  out.flush();
  if (!out) return std::unexpected(RcloneError::io("flush " + part.string()));
  out.close();

  if (!config.sha256.empty()) {
    auto installing = RcloneStatus::of(RcloneStatus::Kind::installing);
    set_rclone_status(state, installing);
    if (emit) emit(installing);
    auto bytes = util_io::read_file_bytes(part);
    if (!bytes) return std::unexpected(RcloneError::io(bytes.error().message()));
    std::string computed = language_pack::sha256_hex(*bytes);
    // Compared as text, so the pinned digest has to be in the lowercase form that RcloneConfig
    // asks for.
    if (computed != config.sha256) {
      fs::remove(part, ec);
      return std::unexpected(RcloneError::checksum_mismatch(config.sha256, computed));
    }
    util_io::log_info(kTarget, "rclone checksum ok");
  }

  const Path exe = executable_path(config);
  if (auto unzipped = unzip_rclone(part, exe); !unzipped) return unzipped;
  // A failed removal does not fail the install: ec is overwritten by the next call.
  fs::remove(part, ec);
  auto perms = fs::status(exe, ec).permissions();
  if (ec) return std::unexpected(RcloneError::io(ec.message()));
  // Execute bits added; setuid, setgid and sticky never survive from an archive.
  perms = (perms | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec) & fs::perms::mask;
  // perms::mask is 07777 and still lets these three bits through, so they are cleared separately:
  // 04755 becomes 0755.
  perms &= ~(fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit);
  fs::permissions(exe, perms, fs::perm_options::replace, ec);
  if (ec) return std::unexpected(RcloneError::io(ec.message()));
  // During an upgrade version.json names the old version up to here, so after a failure in between
  // check_rclone_install answers false and the next run starts over.
  auto written = util_io::write_atomic(version_json_path(config), write_version_json({config.version, config.sha256}));
  if (!written) return std::unexpected(RcloneError::io(written.error().message()));
  util_io::log_info(kTarget, "rclone {} provisioned at {}", config.version, exe.string());
  return {};
}

}  // namespace

// Walks the entries in archive order and returns from inside the loop at the first match; reaching
// the end means there was none.
std::expected<void, RcloneError> unzip_rclone(const Path& archive_path, const Path& target) {
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    std::string why = archive_text(a.get());
    if (!fs::exists(archive_path)) return std::unexpected(RcloneError::provision("open zip: " + why));
    return std::unexpected(RcloneError::provision("read zip: " + why));
  }
  for (std::size_t i = 0;; ++i) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    // A warning still leaves a usable header, so the walk goes on; other results end it. The index
    // in the message counts skipped entries too, from 0.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      return std::unexpected(RcloneError::provision("zip entry " + std::to_string(i) + ": " + archive_text(a.get())));
    }
    const char* raw = archive_entry_pathname(entry);
    std::string_view name = raw != nullptr ? raw : "";
    // The skipped entry's data need not be read: the next header call passes over it.
    if (!is_executable_entry(name) || archive_entry_filetype(entry) == AE_IFDIR) continue;
    // A link (symbolic or hard) has no content of its own: extracted, it would install an empty
    // or borrowed program that counts as installed.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
      return std::unexpected(RcloneError::provision("zip entry 'rclone' is not a regular file"));
    }
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(RcloneError::provision("mkdir: " + ec.message()));
    // Extracted beside the target and renamed over it once whole and executable: a damaged
    // entry or a kill mid-extract leaves the old executable as it was, and a daemon still
    // running the old one (busy text) does not stop the upgrade.
    const Path fresh = Path(target).concat(".new");
    (void)::unlink(fresh.c_str());
    // O_EXCL insists on a new file, which is why a leftover of an interrupted run is unlinked
    // first. The mode is cut by the umask, so 022 gives 0755.
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0777);
    if (fd < 0) return std::unexpected(RcloneError::provision(std::string("create binary: ") + std::strerror(errno)));
    // Callers build the reason before the call, so close and unlink cannot change the errno it is
    // taken from.
    auto give_up = [&](const std::string& why) -> std::expected<void, RcloneError> {
      if (fd >= 0) ::close(fd);
      (void)::unlink(fresh.c_str());
      return std::unexpected(RcloneError::provision("extract binary: " + why));
    };
    char buf[1 << 16];
    while (true) {
      la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
      if (n == 0) break;
      // ARCHIVE_WARN is negative as well, so a warning tolerated in a header is fatal in the
      // content.
      if (n < 0) return give_up(archive_text(a.get()));
      // write may take less than it is given: of 65536 bytes it may accept 40000, and the next
      // turn offers the remaining 25536.
      for (la_ssize_t at = 0; at < n;) {
        ssize_t w = ::write(fd, buf + at, static_cast<std::size_t>(n - at));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return give_up(std::strerror(errno));
        at += w;
      }
    }
    // Content reaches the disk before the rename; otherwise a power loss could leave the final
    // name on an incomplete file.
    if (::fsync(fd) != 0) return give_up(std::strerror(errno));
    const int closed = ::close(fd);
    // Keeps give_up from closing the number again, since another thread may already have been
    // given it.
    fd = -1;
    if (closed != 0) return give_up(std::strerror(errno));
    if (::rename(fresh.c_str(), target.c_str()) != 0) return give_up(std::strerror(errno));
    // Syncing the folder makes the rename itself durable. It is best effort, as the new executable
    // is already in place.
    if (int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
    return {};
  }
  return std::unexpected(RcloneError::provision("rclone binary 'rclone' not found in zip"));
}

std::expected<void, RcloneError> provision(const RcloneState& state, const StatusEmit& emit,
                                           const ProvisionLimits& limits) {
  set_rclone_status(state, RcloneStatus::downloading(0, std::nullopt));
  std::expected<void, RcloneError> outcome;
  {
    // Two installs would write the same files: the second waits, then finds the first's work.
    std::lock_guard one_at_a_time(*state.installs);
    outcome = run_provision(state, emit, limits);
  }
  if (outcome) {
    auto kind = rclone_status(state).kind;
    // Starts do not take the installs lock, so one may have set its own status meanwhile; that
    // status is kept.
    if (kind != RcloneStatus::Kind::starting && kind != RcloneStatus::Kind::ready) {
      set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::stopped));
    }
    return {};
  }
  util_io::log_error("rclone", "rclone provision failed: {}", outcome.error().text());
  // The closing status is stored but not passed to emit; the caller learns the end from the return
  // value.
  set_rclone_status(state, RcloneStatus::failed(outcome.error().text()));
  return outcome;
}

}  // namespace velmora::rclone

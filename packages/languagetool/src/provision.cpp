/*
 * Brings a usable Java and the LanguageTool server into place and records both for later starts.
 * provision lets one install at a time run on a state and stores the outcome as status, while
 * run_provision does the steps and returns at the first failure. Downloads go to ".part" files
 * that are checked before anything is unpacked from them. The callback hears of the server
 * archive's progress and the change to installing; the outcome itself is stored and returned, not
 * emitted.
 */
#include "velmora/languagetool/provision.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "velmora/language-pack/download.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/child_process.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::languagetool {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "languagetool::provision";

std::optional<std::uint32_t> parse_number(std::string_view s) {
  // from_chars does not accept a leading plus, so it is dropped first.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be digits that fit: "17-ea" and an overflowing number both give nothing.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Shows that the path exists, following links, but not that it can be run; probe_java settles
// that.
bool metadata_readable(const Path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

// One download into `part`; progress per piece when `emit` is given.
std::expected<void, LtError> download(const LanguageToolState& state, const std::string& url, const Path& part,
                                      const LtEmit* emit, const ProvisionLimits& limits) {
  std::ofstream out;
  std::optional<std::uint64_t> total;
  std::uint64_t count = 0;
  // Keeps the real file error, since the handlers can hand back nothing but a PackError. It is
  // examined before the download's result, so a full disk is not reported as an HTTP failure.
  std::optional<LtError> file_failure;
  language_pack::DownloadLimits dl;
  dl.idle_timeout = limits.idle_timeout;
  dl.fail_on_http_error = true;
  language_pack::DownloadHandlers handlers;
  handlers.on_head = [&](std::optional<std::uint64_t> announced) -> std::expected<void, language_pack::PackError> {
    total = announced;
    out.open(part, std::ios::binary | std::ios::trunc);
    if (!out) {
      file_failure = LtError::io(part.string() + ": " + std::strerror(errno));
      return std::unexpected(language_pack::PackError::io(""));
    }
    return {};
  };
  handlers.on_chunk = [&](std::string_view chunk) -> std::expected<void, language_pack::PackError> {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!out) {
      file_failure = LtError::io(part.string() + ": " + std::strerror(errno));
      return std::unexpected(language_pack::PackError::io(""));
    }
    count += chunk.size();
    if (emit != nullptr) {
      // Stored before it is emitted, so a callback that reads the state finds this status or a
      // newer one.
      auto status = LtStatus::downloading(count, total);
      set_lt_status(state, status);
      // A null pointer means the caller wants no progress at all, while an empty function still
      // gets the stored status.
      if (*emit) (*emit)(status);
    }
    return {};
  };
  auto got = language_pack::http_get(url, dl, handlers);
  if (file_failure) return std::unexpected(*file_failure);
  if (!got) return std::unexpected(LtError::http(got.error().detail));
  // If no head was ever reported, the file is opened here so that check_digest has something to
  // read.
  if (!out.is_open()) (void)handlers.on_head(total);
  if (file_failure) return std::unexpected(*file_failure);
  // Small writes may still sit in the stream's buffer; flushing brings their failure to light
  // before the digest is taken.
  out.flush();
  if (!out) return std::unexpected(LtError::io("flush " + part.string()));
  out.close();
  util_io::log_debug(kTarget, "Downloaded {} bytes to {}", count, part.string());
  return {};
}

// Reads the whole file into memory. The comparison is exact, letter case included, and a file that
// does not match is removed.
std::expected<void, LtError> check_digest(const Path& file, const std::string& expected) {
  auto bytes = util_io::read_file_bytes(file);
  if (!bytes) return std::unexpected(LtError::io(bytes.error().message()));
  std::string got = language_pack::sha256_hex(*bytes);
  if (got != expected) {
    std::error_code ec;
    fs::remove(file, ec);
    return std::unexpected(LtError::checksum_mismatch(expected, got));
  }
  return {};
}

struct JavaChoice {
  std::string path;
  bool system = false;
};

// Each candidate is run to learn its version, so a call may wait for up to three probes, each with
// its own limit. `system` is true for a Java from JAVA_HOME or PATH and false for one in the
// install folder.
std::expected<JavaChoice, LtError> choose_java(const LanguageToolState& state, const LtConfig& config,
                                               const ProvisionLimits& limits) {
  // An empty JAVA_HOME is passed over, as it would otherwise give the relative path "bin/java".
  if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && *home != '\0') {
    Path java = Path(home) / "bin" / "java";
    if (metadata_readable(java) && probe_java(java.string(), limits.probe_limit) >= 17) return JavaChoice{java.string(), true};
  }
  if (std::uint32_t major = probe_java("java", limits.probe_limit); major >= 17) {
    // The bare name is kept, not a resolved path, and it is what a later start uses as its
    // program.
    return JavaChoice{"java", true};
  } else if (major > 0) {
    util_io::log_warn(kTarget, "Found Java {} on PATH but need \u226517", major);
  }
  const Path jre = config.install_dir / "jre";
  if (Path local = jre / "bin" / "java"; metadata_readable(local) && probe_java(local.string(), limits.probe_limit) >= 17) {
    return JavaChoice{local.string(), false};
  }
  if (!config.jre_url || config.jre_url->empty()) return std::unexpected(LtError::no_java());
  // Tested before the download, so nothing is fetched that could not be checked.
  if (!config.jre_sha256 || config.jre_sha256->empty()) {
    return std::unexpected(LtError::provision("no SHA-256 digest is configured for the Java runtime download; it is not run unchecked"));
  }
  util_io::log_info(kTarget, "Downloading JRE from {}", *config.jre_url);
  const Path part = config.install_dir / "jre.part";
  // Without an emit pointer this download leaves the status alone; its progress is not shown.
  if (auto got = download(state, *config.jre_url, part, nullptr, limits); !got) return std::unexpected(got.error());
  if (auto ok = check_digest(part, *config.jre_sha256); !ok) return std::unexpected(ok.error());
  std::error_code ec;
  fs::create_directories(jre, ec);
  if (ec) return std::unexpected(LtError::io(ec.message()));
  // Stripping one component drops the archive's top folder, so bin/java lands directly in jre. The
  // --no-same options keep tar from restoring the archive's owners and exact modes when it runs as
  // root.
  auto tar = util_io::run_child(util_io::ChildOptions{{"tar", "xzf", part.string(), "-C", jre.string(), "--strip-components=1",
                                                       "--no-same-owner", "--no-same-permissions"}},
                                std::chrono::minutes(10));
  if (!tar) return std::unexpected(LtError::io(tar.error()));
  if (!tar->exit.success()) return std::unexpected(LtError::provision("tar extraction failed"));
  // A failure to remove is ignored: the next download truncates the file anyway.
  fs::remove(part, ec);
  auto found = find_java_in(jre);
  if (!found) return std::unexpected(LtError::no_java());
  return JavaChoice{found->string(), false};
}

std::expected<void, LtError> run_provision(const LanguageToolState& state, const LtEmit& emit, const ProvisionLimits& limits) {
  // One copy serves the whole run, so a configuration changed meanwhile cannot mix two versions.
  const LtConfig config = lt_config(state);
  // Before start-up has set the folder there is none: never a folder relative to wherever the
  // process happens to run.
  if (!config.install_dir.is_absolute()) return std::unexpected(LtError::provision("the install folder is not configured"));
  std::error_code ec;
  fs::create_directories(config.install_dir, ec);
  if (ec) return std::unexpected(LtError::io(ec.message()));
  const Path lock = config.install_dir / ".lock";
  { std::ofstream(lock).close(); }
  // Removes the file on each return below. The error_code overload keeps the destructor from
  // throwing.
  struct RemoveLock {
    Path p;
    ~RemoveLock() {
      std::error_code e;
      fs::remove(p, e);
    }
  } remove_lock{lock};

  if (is_lt_installed(config)) {
    util_io::log_info(kTarget, "LT {} already installed, skipping provision", config.version);
    // The recorded Java is taken over without being probed again.
    if (auto v = read_version_file(config.install_dir)) set_java(state, v->java_path, v->using_system_java);
    return {};
  }
  // Comes after the installed check, so an existing installation needs no digest, and before
  // choose_java, so no runtime is downloaded for an install that cannot finish.
  if (config.zip_sha256.empty()) {
    return std::unexpected(LtError::provision("no SHA-256 digest is configured for the LanguageTool archive; it is not run unchecked"));
  }
  auto java = choose_java(state, config, limits);
  if (!java) return std::unexpected(java.error());
  set_java(state, java->path, java->system);
  util_io::log_info(kTarget, "Using Java at {} (system={})", java->path, java->system ? "true" : "false");

  util_io::log_info(kTarget, "Downloading LT {} from {}", config.version, config.zip_url);
  const Path part = config.install_dir / "LanguageTool.zip.part";
  if (auto got = download(state, config.zip_url, part, &emit, limits); !got) return got;
  auto installing = LtStatus::of(LtStatus::Kind::installing);
  set_lt_status(state, installing);
  if (emit) emit(installing);
  // Precedes the rename, so the name LanguageTool.zip is given to a matching archive alone.
  if (auto ok = check_digest(part, config.zip_sha256); !ok) return ok;
  util_io::log_info(kTarget, "LT zip checksum ok");
  const Path zip = config.install_dir / "LanguageTool.zip";
  fs::rename(part, zip, ec);
  if (ec) return std::unexpected(LtError::io(ec.message()));
  fs::create_directories(config.install_dir / "dist", ec);
  if (ec) return std::unexpected(LtError::io(ec.message()));
  if (auto unpacked = extract_zip(zip, config.install_dir / "dist"); !unpacked) return unpacked;
  fs::remove(zip, ec);
  // is_lt_installed relies on this record, so it must follow a complete unpacking. The digest
  // stored is the configured one, which the archive has just matched.
  auto written = util_io::write_atomic(config.install_dir / "version.json",
                                       write_version_json({config.version, config.zip_sha256, java->path, java->system}));
  if (!written) return std::unexpected(LtError::io(written.error().message()));
  util_io::log_info(kTarget, "LT {} provisioned successfully", config.version);
  return {};
}

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Looks at whole components, split at either kind of slash: "lib/../x" is refused, while "a..b"
// passes.
bool leads_outside(std::string_view name) {
  if (name.starts_with('/') || name.starts_with('\\')) return true;
  std::size_t start = 0;
  // start may equal the size, where substr gives an empty last component; the next step moves past
  // it and ends the loop.
  while (start <= name.size()) {
    auto end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The first line with a quoted text decides. "17.0.9" gives 17, and the older form "1.8.0" gives
// 8, because a leading 1 passes the choice to the second number.
std::optional<std::uint32_t> parse_java_major(std::string_view text) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    auto q1 = line.find('"');
    auto q2 = q1 == std::string_view::npos ? q1 : line.find('"', q1 + 1);
    // Lines without two quotes are skipped, as a JVM may print notices ahead of its version.
    if (q2 != std::string_view::npos) {
      std::string_view version = line.substr(q1 + 1, q2 - q1 - 1);
      auto dot = version.find('.');
      auto first = parse_number(version.substr(0, dot));
      if (!first) return std::nullopt;
      if (*first != 1) return first;
      if (dot == std::string_view::npos) return std::nullopt;
      std::string_view rest = version.substr(dot + 1);
      return parse_number(rest.substr(0, rest.find('.')));
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return std::nullopt;
}

std::uint32_t probe_java(const std::string& java, std::chrono::milliseconds limit) {
  // Both streams are piped because `java -version` writes to standard error. The exit code is not
  // looked at; the text alone counts.
  auto run = util_io::run_child(util_io::ChildOptions{{java, "-version"}, {}, util_io::ChildStream::pipe, util_io::ChildStream::pipe}, limit);
  if (!run) return 0;
  return parse_java_major(util_io::utf8_lossy(run->output)).value_or(0);
}

std::optional<Path> find_java_in(const Path& folder) {
  if (metadata_readable(folder / "bin" / "java")) return folder / "bin" / "java";
  std::error_code ec;
  // Directory order is unspecified, so with several matching entries any one of them may be
  // returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Path p = it->path() / "bin" / "java"; metadata_readable(p)) return p;
  }
  return std::nullopt;
}

// Unpacks entry by entry, straight into place: after a failure the files already written stay.
// Existing files of the same name are overwritten.
std::expected<void, LtError> extract_zip(const Path& archive_path, const Path& destination) {
  if (!fs::exists(archive_path)) return std::unexpected(LtError::io(archive_path.string() + ": No such file or directory"));
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  auto zip_error = [&] {
    const char* t = archive_error_string(a.get());
    return LtError::zip(t != nullptr ? t : "unreadable archive");
  };
  if (archive_read_open_filename(a.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) return std::unexpected(zip_error());
  while (true) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return {};
    // A warning still leaves a usable entry, so it does not end the unpacking.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::unexpected(zip_error());
    const char* raw = archive_entry_pathname(entry);
    std::string name = raw != nullptr ? raw : "";
    if (name.empty() || leads_outside(name)) {
      return std::unexpected(LtError::zip("entry '" + name + "' leads outside the folder it is unpacked into"));
    }
    const Path target = destination / name;
    std::error_code ec;
    // A directory may be marked by its type or just by a trailing slash, so either is enough.
    if (name.ends_with('/') || name.ends_with('\\') || archive_entry_filetype(entry) == AE_IFDIR) {
      fs::create_directories(target, ec);
      if (ec) return std::unexpected(LtError::io(ec.message()));
      continue;
    }
    // Links are refused too, since one could redirect later entries out of the destination.
    if (archive_entry_filetype(entry) != AE_IFREG) {
      return std::unexpected(LtError::zip("entry '" + name + "' is not a plain file"));
    }
    // An archive need not list a folder before the files in it.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(LtError::io(ec.message()));
    // O_TRUNC clears a longer older file, and O_NOFOLLOW refuses a link already standing at the
    // final name.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return std::unexpected(LtError::io(target.string() + ": " + std::strerror(errno)));
    char buf[1 << 16];
    while (true) {
      la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        ::close(fd);
        return std::unexpected(zip_error());
      }
      // write may take fewer bytes than asked, so the rest is offered again; an interrupted call
      // is repeated.
      for (la_ssize_t at = 0; at < n;) {
        ssize_t w = ::write(fd, buf + at, static_cast<std::size_t>(n - at));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          // Saved first, because close may change errno.
          int err = errno;
          ::close(fd);
          return std::unexpected(LtError::io(std::strerror(err)));
        }
        at += w;
      }
    }
    // The archive's permission bits only: never setuid, setgid or sticky.
    mode_t perm = archive_entry_perm(entry) & 0777;
    // Zero bits mean the archive gave no usable mode, so the one from open, as limited by the
    // umask, stays. fchmod ignores the umask, so a stored 0755 is applied exactly and programs
    // remain executable.
    if (perm != 0 && ::fchmod(fd, perm) != 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(LtError::io(std::strerror(err)));
    }
    // Some file systems report a delayed write error only at close.
    if (::close(fd) != 0) return std::unexpected(LtError::io(std::strerror(errno)));
  }
}

std::expected<void, LtError> provision(const LanguageToolState& state, const LtEmit& emit, const ProvisionLimits& limits) {
  // A server already starting or ready stays so: an installation found in place changes nothing
  // it serves from, and the checks go on.
  if (const auto kind = lt_status(state).kind; kind != LtStatus::Kind::starting && kind != LtStatus::Kind::ready) {
    set_lt_status(state, LtStatus::downloading(0, std::nullopt));
  }
  std::expected<void, LtError> outcome;
  {
    // A second caller waits here and then normally finds the installation in place, so it
    // downloads nothing.
    std::lock_guard one_at_a_time(*state.installs);
    outcome = run_provision(state, emit, limits);
  }
  if (outcome) {
    // Read afresh, as a server may have started during the install; its status must not be
    // replaced by stopped, which here means installed but not running.
    auto kind = lt_status(state).kind;
    if (kind != LtStatus::Kind::starting && kind != LtStatus::Kind::ready) set_lt_status(state, LtStatus::of(LtStatus::Kind::stopped));
    return {};
  }
  util_io::log_error("languagetool", "Provision failed: {}", outcome.error().text());
  set_lt_status(state, LtStatus::failed(outcome.error().text()));
  return outcome;
}

}  // namespace velmora::languagetool

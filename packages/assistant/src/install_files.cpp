/*
 * Reads and writes the two small JSON files that describe an install, and unpacks the server build
 * into the data folder. The readers check every value before use: the marker check answers any
 * problem with false, the version file with an error. Unpacking handles the archive entry by
 * entry: the name is checked, the data goes to a partial file beside its target, and a rename puts
 * it in place. The server executable is held back until the loop has ended. Small guard objects
 * close descriptors and remove partial files on each early return.
 */
#include "velmora/assistant/install_files.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "velmora/assistant/config.hpp"
#include "velmora/language-pack/pack_error.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::assistant {

namespace fs = std::filesystem;
namespace json = util_io::json;

namespace {

json::Member member(std::string key, json::Value value) { return json::Member{std::move(key), {}, std::move(value)}; }

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Closes the descriptor on every way out of a loop pass; -1 means there is nothing to close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string archive_text(archive* a) {
  // libarchive may have no message set and then gives null, from which a std::string must not be
  // built.
  const char* text = archive_error_string(a);
  return text != nullptr ? text : "unreadable archive";
}

// The entry's name as it is unpacked, or why it is refused.
std::expected<std::string, std::string> safe_name(std::string name) {
  // Backslashes are turned first, so that the checks below see every separator. For example
  // ".\bin\ollama" becomes "./bin/ollama" and then "bin/ollama", the spelling extract_ollama
  // compares with.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  while (name.starts_with("./")) name.erase(0, 2);
  if (name.empty()) return std::unexpected(std::string("empty name"));
  if (name.front() == '/') return std::unexpected(fmt::format("absolute name {}", name));
  std::string_view rest = name;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // Only a whole component counts: "lib/a..b" passes, "lib/../x" is refused. The prefix test
    // below could not replace this, as "bin/../../x" also starts with "bin/".
    if (part == "..") return std::unexpected(fmt::format("name with \"..\" {}", name));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!name.starts_with("bin/") && !name.starts_with("lib/")) {
    return std::unexpected(fmt::format("entry outside bin/ and lib/ {}", name));
  }
  return name;
}

// Looks at the raw name as well as the type, since a folder may be marked only by its trailing
// separator, in either spelling.
bool is_folder_entry(const std::string& raw, archive_entry* entry) {
  return raw.ends_with("/") || raw.ends_with("\\") || archive_entry_filetype(entry) == AE_IFDIR;
}

}  // namespace

// A file that is missing, unreadable, malformed or not an object counts as not current, so the
// caller needs no error path.
bool private_install_current(const fs::path& data_dir) {
  auto bytes = util_io::read_file_head(data_dir / kOllamaMarkerFile, 64 * 1024);
  if (!bytes) return false;
  auto value = json::parse(*bytes);
  if (!value || !value->is_object()) return false;
  for (const auto& m : value->members()) {
    // The first "version" key decides; a value that is not a string, or a different build, gives
    // false without looking further.
    if (m.key == "version") return m.value.is_string() && m.value.as_string() == kOllamaBuild;
  }
  return false;
}

std::string ollama_marker_text() {
  return json::to_string(json::Value::object({member("version", json::Value::string(std::string(kOllamaBuild)))}))
      .value_or("");
}

std::expected<VersionFile, AssistantError> parse_version_file(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(AssistantError::json(value.error().message()));
  VersionFile file;
  if (value->is_array()) {
    const auto& items = value->items();
    // The array form has no keys, so position alone gives the meaning and the count must be exact:
    // two items give "invalid length 2, expected struct VersionFile with 3 elements".
    if (items.size() != 3) {
      return std::unexpected(AssistantError::json(
          fmt::format("invalid length {}, expected struct VersionFile with 3 elements", items.size())));
    }
    auto read = json::assign(file.model_id, json::get_string(items[0]));
    // Each step runs only if the one before succeeded, so the first bad element is the one
    // reported.
    if (read) read = json::assign(file.schema_version, json::get_u32(items[1]));
    if (read) read = json::assign(file.ollama_managed, json::get_bool(items[2]));
    if (!read) return std::unexpected(AssistantError::json(read.error().message()));
    return file;
  }
  auto read = json::read_object(
      *value, "struct VersionFile",
      {json::required("model_id", [&](const json::Value& v) { return json::assign(file.model_id, json::get_string(v)); }),
       json::required("schema_version",
                      [&](const json::Value& v) { return json::assign(file.schema_version, json::get_u32(v)); }),
       json::required("ollama_managed",
                      [&](const json::Value& v) { return json::assign(file.ollama_managed, json::get_bool(v)); })});
  if (!read) return std::unexpected(AssistantError::json(read.error().message()));
  return file;
}

std::expected<VersionFile, AssistantError> read_assistant_data(const fs::path& data_dir) {
  auto bytes = util_io::read_file_head(data_dir / kVersionFile, 64 * 1024);
  // A failed read is an io error, while bad content comes from parse_version_file as a json error,
  // so callers can tell the two apart.
  if (!bytes) return std::unexpected(AssistantError::io(bytes.error().message()));
  return parse_version_file(*bytes);
}

std::string version_file_text(const VersionFile& file) {
  return json::to_string(json::Value::object({member("model_id", json::Value::string(file.model_id)),
                                              member("schema_version", json::Value::u64(file.schema_version)),
                                              member("ollama_managed", json::Value::boolean(file.ollama_managed))}))
      .value_or("");
}

// Stops at the first bad entry. Files renamed into place before that stay there, but the server is
// not among them, because its rename comes after the loop.
std::expected<void, AssistantError> extract_ollama(const fs::path& archive_path, const fs::path& data_dir) {
  const auto failed = [](std::string text) { return std::unexpected(AssistantError::install_failed(std::move(text))); };
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return failed("open archive: out of memory");
  archive_read_support_filter_all(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return failed(fmt::format("open archive: {}", archive_text(a.get())));
  }
  // bin/ollama is the one file whose presence says "installed": it waits, whole, beside its
  // place until every other entry is in, so that an unpack cut short leaves no server
  // for the next run to start without its libraries, and the next run downloads again.
  struct StagedServer {
    fs::path partial, target;
    // Covers every return between staging the server and its final rename; an empty `partial`
    // means there is nothing to remove.
    ~StagedServer() {
      if (!partial.empty()) ::unlink(partial.c_str());
    }
  } server;
  archive_entry* entry = nullptr;
  for (std::size_t index = 0;; ++index) {
    const int next = archive_read_next_header(a.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    // libarchive's codes are negative and fall with severity, so this stops on failed and fatal
    // headers while a mere warning lets the entry through.
    if (next < ARCHIVE_WARN) return failed(fmt::format("read archive: {}", archive_text(a.get())));
    const char* raw_name = archive_entry_pathname(entry);
    const std::string raw = raw_name != nullptr ? raw_name : "";
    // Folder entries are skipped before their names are checked, so "./" or a folder outside bin/
    // and lib/ does not fail the unpack. The folders needed are created from the file names below.
    if (is_folder_entry(raw, entry)) continue;
    auto name = safe_name(raw);
    if (!name) return failed(fmt::format("archive entry {}: {}", index, name.error()));
    // A hard link is asked for separately, because the entry's file type alone does not reveal it.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_filetype(entry) == AE_IFLNK) {
      return failed(fmt::format("archive entry {}: link {} is not unpacked", index, *name));
    }
    if (archive_entry_filetype(entry) != AE_IFREG) {
      return failed(fmt::format("archive entry {}: {} is not a regular file", index, *name));
    }
    const fs::path target = data_dir / *name;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return failed(fmt::format("mkdir {}: {}", target.parent_path().string(), ec.message()));
    // The entry is written beside its target and renamed over it once whole: a cut-short entry
    // (disk full, damaged archive) leaves no half file, above all no half bin/ollama that the
    // next install would take for an installed server. The rename also replaces a link lying
    // where the entry goes instead of writing through it.
    const fs::path partial = target.parent_path() / ("." + target.filename().string() + ".unpacking");
    Fd out;
    // O_TRUNC reuses a partial file left by a killed run, and O_NOFOLLOW makes the open fail if a
    // symbolic link lies under that name. Mode 0666 is narrowed by the umask; the archive's own
    // mode is not used.
    out.fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out.fd < 0) return failed(fmt::format("create {}: {}", target.string(), language_pack::os_text(errno)));
    // Removes the partial file on any return before `keep` is set. It holds a reference, so
    // `partial` has to be declared before it.
    struct Discard {
      const fs::path& path;
      bool keep = false;
      ~Discard() {
        if (!keep) ::unlink(path.c_str());
      }
    } discard{partial};
    char buffer[64 * 1024];
    while (true) {
      const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        // ARCHIVE_RETRY is negative too but means the read may be repeated, so it must not end the
        // unpack.
        if (n == ARCHIVE_RETRY) continue;
        return failed(fmt::format("extract {}: {}", target.string(), archive_text(a.get())));
      }
      const char* at = buffer;
      std::size_t left = static_cast<std::size_t>(n);
      // write may take fewer bytes than asked: if 40000 of 65536 go out, the next round sends the
      // remaining 25536 from where it stopped.
      while (left > 0) {
        const ssize_t w = ::write(out.fd, at, left);
        if (w < 0) {
          if (errno == EINTR) continue;
          return failed(fmt::format("extract {}: {}", target.string(), language_pack::os_text(errno)));
        }
        at += w;
        left -= static_cast<std::size_t>(w);
      }
    }
    // The server is executable before it takes its name: a run killed between the rename and a
    // later chmod would leave a server that is found but cannot be started.
    if (*name == "bin/ollama" && ::fchmod(out.fd, 0755) != 0) {
      return failed(fmt::format("extract {}: {}", target.string(), language_pack::os_text(errno)));
    }
    // Closed by hand because some file systems report a failed write only here, and this must be
    // known before the rename. The exchange leaves -1 in `out`, so its destructor does not close
    // the number a second time.
    if (::close(std::exchange(out.fd, -1)) != 0) {
      return failed(fmt::format("extract {}: {}", target.string(), language_pack::os_text(errno)));
    }
    if (*name == "bin/ollama") {
      server.partial = partial;
      server.target = target;
      // From here `server` owns the partial file; without this, `discard` would delete it at the
      // end of this pass. A second bin/ollama entry would write to the same partial name, so the
      // later one wins.
      discard.keep = true;
      continue;
    }
    if (::rename(partial.c_str(), target.c_str()) != 0) {
      return failed(fmt::format("create {}: {}", target.string(), language_pack::os_text(errno)));
    }
    discard.keep = true;
  }
  if (!server.partial.empty()) {
    // Both paths lie in the same folder, so the rename replaces an older server in one step, with
    // no moment at which the name is missing.
    if (::rename(server.partial.c_str(), server.target.c_str()) != 0) {
      return failed(fmt::format("create {}: {}", server.target.string(), language_pack::os_text(errno)));
    }
    // The partial name no longer exists after the rename; clearing it keeps the destructor from
    // trying to unlink it.
    server.partial.clear();
  }
  return {};
}

}  // namespace velmora::assistant

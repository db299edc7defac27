#include "velmora/backup-service/restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <climits>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "velmora/util-io/file_system.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/parallel_for.hpp"
#include "zip_directory.hpp"

namespace velmora::backup_service {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 256 * 1024;
// Entries are written by up to this many readers of the archive at once, each with a run of
// at least kEntriesPerWriter entries: file creation and inflating dominate, and both spread.
constexpr std::size_t kMaxWriters = 4;
constexpr std::size_t kEntriesPerWriter = 256;

RestoreError io(std::string text) { return RestoreError{RestoreError::Kind::Io, std::move(text)}; }
RestoreError zip(std::string text) { return RestoreError{RestoreError::Kind::Zip, std::move(text)}; }

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string refusal(const fs::path& zip_path, std::string_view name) {
  return fmt::format(
      "refusing to extract {}: it contains an entry whose path would write outside the destination ({}). The archive "
      "is corrupt or crafted; nothing has been extracted.",
      zip_path.string(), name);
}

std::string refusal_because(const fs::path& zip_path, std::string_view why, std::string_view name) {
  return fmt::format("refusing to extract {}: it contains {} ({}). The archive is corrupt or crafted; nothing has been "
                     "extracted.",
                     zip_path.string(), why, name);
}

bool is_folder_entry(std::string_view name) { return name.ends_with('/'); }

// One entry, in the order of the local headers (the codec's order).
struct Item {
  std::string name;  // as stored
  std::string rel;   // its accepted name, generic form
  bool folder = false;
  std::uint64_t size = 0;  // uncompressed, as its directory entry declares
};

// The folders the entries need, as a tree of names, so that memory follows the names' own
// length however deep they go (a set of whole paths holds every prefix of a deep name).
class FolderTree {
 public:
  static constexpr std::size_t top = std::numeric_limits<std::size_t>::max();  // the destination

  // The folder `name` inside `parent`, added when new; a parent always comes before its children.
  std::size_t add(std::size_t parent, std::string_view name) {
    auto [it, added] = index_.try_emplace(Key{parent, std::string(name)}, nodes_.size());
    if (added) nodes_.push_back({parent, &it->first.second});
    return it->second;
  }
  std::optional<std::size_t> find(std::size_t parent, std::string_view name) const {
    auto it = index_.find(Key{parent, std::string(name)});
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  std::size_t size() const { return nodes_.size(); }
  fs::path path(std::size_t i) const {
    std::vector<const std::string*> names;
    for (; i != top; i = nodes_[i].parent) names.push_back(nodes_[i].name);
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (!out.empty()) out += '/';
      out += **it;
    }
    return out;
  }

 private:
  using Key = std::pair<std::size_t, std::string>;
  struct Node {
    std::size_t parent;
    const std::string* name;  // the key's, which a map keeps in place
  };
  std::map<Key, std::size_t> index_;
  std::vector<Node> nodes_;
};

struct Plan {
  std::vector<Item> items;
  FolderTree folders;            // every folder the entries need
  bool repeated_names = false;   // two file entries write the same path: the later one wins
  std::uint64_t declared = 0;    // the file entries' declared sizes, summed (saturating)
};

// The accepted name's components joined with "/", or none (the rule of enclosed_name).
std::optional<std::string> enclosed_generic(std::string_view stored_name) {
  if (stored_name.find('\0') != std::string_view::npos) return std::nullopt;
  if (stored_name.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= stored_name.size()) {
    std::size_t slash = stored_name.find('/', start);
    if (slash == std::string_view::npos) slash = stored_name.size();
    const std::string_view part = stored_name.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string rel;
  for (auto part : parts) {
    if (!rel.empty()) rel += '/';
    rel += part;
  }
  return rel;
}

// Every name accepted, no links, and no path that one entry makes a folder and another a file.
// A name too long for any path the system can open is refused here too, before anything is made.
std::expected<Plan, RestoreError> plan_entries(const fs::path& zip_path,
                                               const std::vector<detail::DirectoryEntry>& entries) {
  Plan plan;
  std::set<std::string> files;  // generic forms: one spelling per path
  std::vector<std::string> rels;
  rels.reserve(entries.size());
  for (const auto& e : entries) {
    auto rel = enclosed_generic(e.name);
    if (!rel) return std::unexpected(io(refusal(zip_path, e.name)));
    if (e.symlink) return std::unexpected(io(refusal_because(zip_path, "a symbolic link entry", e.name)));
    if (rel->size() >= PATH_MAX) return std::unexpected(io(errno_text(ENAMETOOLONG)));
    const bool folder = is_folder_entry(e.name);
    if (!folder && rel->empty()) return std::unexpected(io(refusal(zip_path, e.name)));
    // The folders along the name: all of it for a folder entry, all but the last for a file.
    std::size_t parent = FolderTree::top, start = 0;
    while (start < rel->size()) {
      std::size_t slash = rel->find('/', start);
      if (slash == std::string::npos) {
        if (!folder) break;
        slash = rel->size();
      }
      parent = plan.folders.add(parent, std::string_view(*rel).substr(start, slash - start));
      start = slash + 1;
    }
    if (!folder && !files.insert(*rel).second) plan.repeated_names = true;
    if (!folder) plan.declared = e.size > UINT64_MAX - plan.declared ? UINT64_MAX : plan.declared + e.size;
    rels.push_back(std::move(*rel));
  }
  for (const std::string& f : files) {
    std::optional<std::size_t> at = FolderTree::top;
    for (std::size_t start = 0; at && start < f.size();) {
      std::size_t slash = f.find('/', start);
      if (slash == std::string::npos) slash = f.size();
      at = plan.folders.find(*at, std::string_view(f).substr(start, slash - start));
      start = slash + 1;
    }
    if (at) {
      return std::unexpected(io(refusal_because(zip_path, "a name that is a folder in one entry and a file in another", f)));
    }
  }
  // The codec walks the entries in the order of their local headers and converts their names
  // to the locale's character set (which can fail for names it could not convert); the names
  // used are the stored ones checked above, matched to the codec's entries by that order.
  std::vector<std::size_t> ordered(entries.size());
  for (std::size_t i = 0; i < ordered.size(); ++i) ordered[i] = i;
  std::ranges::stable_sort(ordered, {}, [&](std::size_t i) { return entries[i].offset; });
  plan.items.reserve(ordered.size());
  for (std::size_t i : ordered) {
    plan.items.push_back({entries[i].name, std::move(rels[i]), is_folder_entry(entries[i].name), entries[i].size});
  }
  return plan;
}

struct ArchiveReader {
  struct archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
  std::string text() const {
    const char* t = archive_error_string(a);
    return t ? t : "unknown error";
  }
};

struct OutFile {
  int fd = -1;
  ~OutFile() {
    if (fd >= 0) ::close(fd);
  }
};

// No more than the entry declares is written: the codec checks an entry's size only once all
// of it is inflated, and a small crafted archive could fill the disk first.
std::expected<void, RestoreError> copy_entry_data(ArchiveReader& reader, int fd, std::vector<char>& block,
                                                  const Item& item) {
  std::uint64_t written = 0;
  while (true) {
    const la_ssize_t n = archive_read_data(reader.a, block.data(), block.size());
    if (n == 0) return {};
    if (n < 0) {
      const std::string text = reader.text();
      if (text.find("CRC") != std::string::npos) return std::unexpected(io("Invalid checksum"));
      return std::unexpected(io(text));
    }
    if (static_cast<std::uint64_t>(n) > item.size - written) {
      return std::unexpected(io(fmt::format("the entry {} holds more than the {} bytes it declares", item.name, item.size)));
    }
    written += static_cast<std::uint64_t>(n);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
      const ssize_t w = ::write(fd, block.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(io(errno_text(errno)));
      }
      done += static_cast<std::size_t>(w);
    }
  }
}

constexpr int kTemporaryAttempts = 1000;

// A hidden name beside `target` that no other restore of this process uses (short, so that a
// target whose own name is near the system's limit still gets one).
fs::path restore_temporary_path(const fs::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  return target.parent_path() /
         fmt::format(".~restore-{}-{}", ::getpid(), counter.fetch_add(1, std::memory_order_relaxed));
}

// The first failure in entry order among the writers'; a writer stops before an entry past it.
class FirstFailure {
 public:
  bool passed(std::size_t index) const { return index > first_.load(std::memory_order_relaxed); }
  void report(std::size_t index, RestoreError error) {
    std::lock_guard lock(mutex_);
    if (index >= first_.load(std::memory_order_relaxed)) return;
    first_.store(index, std::memory_order_relaxed);
    error_ = std::move(error);
  }
  std::optional<RestoreError> take() {
    std::lock_guard lock(mutex_);
    return std::move(error_);
  }

 private:
  std::atomic<std::size_t> first_{std::numeric_limits<std::size_t>::max()};
  std::mutex mutex_;
  std::optional<RestoreError> error_;
};

// A file written and closed whose bytes are not yet known to be on disk, and, when it replaces a
// file already there, not yet under its name.
struct Written {
  std::size_t index;   // the entry's
  fs::path out_path;
  fs::path temp;       // empty: written in place (the name was free)
  std::optional<mode_t> mode;  // the replaced file's permission bits, given once the data is flushed
};

// A new file is written in place. A file already there (a restore over the project) is replaced
// only once the entry's data is complete, its CRC verified and flushed (flush_written), keeping its
// permission bits: a damaged entry must never cost the writer the version they have.
std::expected<Written, RestoreError> write_entry(ArchiveReader& reader, const fs::path& out_path,
                                                 std::vector<char>& block, const Item& item, std::size_t index) {
  Written written{index, out_path, {}, std::nullopt};
  OutFile out{::open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
  if (out.fd < 0 && errno == EEXIST) {
    // A file we may not write stays refused, as opening it in place would be.
    if (::access(out_path.c_str(), W_OK) != 0 && errno != ENOENT) return std::unexpected(io(errno_text(errno)));
    // Bounded: a name that is always taken (a path the system reads cut short) must fail, not spin.
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
      written.temp = restore_temporary_path(out_path);
      out.fd = ::open(written.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (out.fd >= 0 || errno != EEXIST) break;
    }
    if (out.fd >= 0) {
      struct stat st {};
      if (::stat(out_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) written.mode = st.st_mode & 07777;
    }
  }
  if (out.fd < 0) return std::unexpected(io(errno_text(errno)));
  auto drop_temp = [&] {
    if (!written.temp.empty()) ::unlink(written.temp.c_str());
  };
  if (auto copied = copy_entry_data(reader, out.fd, block, item); !copied) {
    drop_temp();
    return std::unexpected(std::move(copied.error()));
  }
  // Its writeback starts now, while the next files are written; flush_written then waits for
  // all of them together, which costs far less than one wait per file.
  (void)::sync_file_range(out.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  const int fd = std::exchange(out.fd, -1);
  if (::close(fd) != 0) {
    const int err = errno;
    drop_temp();
    return std::unexpected(io(errno_text(err)));
  }
  return written;
}

// The bytes reach the disk before the file takes its name (or, written in place, before the
// restore is reported done): after a power cut the writer must not find restored documents
// empty, perhaps in place of the versions they replaced.
std::expected<void, RestoreError> flush_written(const Written& w) {
  const fs::path& at = w.temp.empty() ? w.out_path : w.temp;
  OutFile file{::open(at.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (file.fd < 0 && errno == EACCES) file.fd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file.fd < 0) return std::unexpected(io(errno_text(errno)));
  if (w.mode) (void)::fchmod(file.fd, *w.mode);
  std::error_code flushed;
  while ((flushed = util_io::default_file_system().flush(file.fd)) == std::errc::interrupted) {
  }
  if (flushed) return std::unexpected(io(flushed.message()));
  const int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) return std::unexpected(io(errno_text(errno)));
  if (!w.temp.empty() && ::rename(w.temp.c_str(), w.out_path.c_str()) != 0) return std::unexpected(io(errno_text(errno)));
  return {};
}

// Flushes (and puts in place) the files of one run in entry order. At the first that fails, the
// rest are taken back as if never written: a replacing file's old version stays, a new file goes.
void flush_run(std::vector<Written>& written, FirstFailure& failure) {
  for (std::size_t i = 0; i < written.size(); ++i) {
    auto done = flush_written(written[i]);
    if (done) continue;
    failure.report(written[i].index, std::move(done.error()));
    for (std::size_t j = i; j < written.size(); ++j) {
      ::unlink((written[j].temp.empty() ? written[j].out_path : written[j].temp).c_str());
    }
    break;
  }
  written.clear();
}

std::unique_ptr<ArchiveReader> open_reader(const fs::path& zip_path, std::string& error) {
  auto reader = std::make_unique<ArchiveReader>();
  archive_read_support_format_zip_seekable(reader->a);
  if (archive_read_open_filename(reader->a, zip_path.c_str(), kBlock) != ARCHIVE_OK) {
    error = reader->text();
    return nullptr;
  }
  return reader;
}

// Writes the file entries [begin, end) through a reader of its own (`opened`, or a new one),
// passing over the headers before them (the seekable codec moves to each local header without
// inflating the data between), and adds each file written to `written`. The run holding the
// last entry also checks that the codec finds no more.
void write_run(const fs::path& zip_path, const fs::path& destination, const Plan& plan, std::size_t begin,
               std::size_t end, std::unique_ptr<ArchiveReader> opened, FirstFailure& failure,
               std::vector<Written>& written) {
  auto fail = [&](std::size_t index, RestoreError error) { failure.report(index, std::move(error)); };
  if (!opened) {
    std::string error;
    opened = open_reader(zip_path, error);
    if (!opened) return fail(begin, zip(std::move(error)));
  }
  ArchiveReader& reader = *opened;
  std::vector<char> block(kBlock);
  const std::size_t count = plan.items.size();
  const std::size_t last = end == count ? count + 1 : end;  // one header more: the end
  for (std::size_t i = 0; i < last; ++i) {
    if (i >= begin && failure.passed(i)) return;
    struct archive_entry* entry = nullptr;
    const int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) {
      if (i != count) fail(i, zip("the archive holds fewer entries than its directory lists"));
      return;
    }
    if (r < ARCHIVE_WARN) return fail(i, zip(reader.text()));
    if (i >= count) return fail(i, zip("the archive holds more entries than its directory lists"));
    if (i < begin) continue;
    const Item& item = plan.items[i];
    if (archive_entry_filetype(entry) == AE_IFLNK) {
      return fail(i, io(refusal_because(zip_path, "a symbolic link entry", item.name)));
    }
    if (item.folder) continue;  // made with the others beforehand
    auto file = write_entry(reader, destination / item.rel, block, item, i);
    if (!file) return fail(i, std::move(file.error()));
    written.push_back(std::move(*file));
  }
}

// One run: its files written, then flushed together, also those written before a failure.
void extract_run(const fs::path& zip_path, const fs::path& destination, const Plan& plan, std::size_t begin,
                 std::size_t end, std::unique_ptr<ArchiveReader> opened, FirstFailure& failure) {
  std::vector<Written> written;
  written.reserve(end - begin);
  try {
    write_run(zip_path, destination, plan, begin, end, std::move(opened), failure, written);
  } catch (const std::exception& e) {  // allocation: nothing else here throws
    failure.report(begin, io(e.what()));
  }
  flush_run(written, failure);
}

// The free bytes of the file system the destination is (or will be) on, or none when the system
// cannot say (some file systems report no size at all).
std::optional<std::uint64_t> free_bytes(fs::path at) {
  for (int up = 0; up < 4096; ++up) {
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) == 0) {
      if (st.f_blocks == 0) return std::nullopt;
      return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    }
    if (errno != ENOENT || !at.has_relative_path()) return std::nullopt;
    at = at.parent_path();
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> enclosed_name(std::string_view stored_name) {
  auto rel = enclosed_generic(stored_name);
  if (!rel) return std::nullopt;
  return fs::path(*rel);
}

std::expected<void, RestoreError> extract_zip(const fs::path& zip_path, const fs::path& destination) {
  auto directory = detail::read_zip_directory(zip_path);
  if (!directory) {
    return std::unexpected(directory.error().not_zip ? zip(directory.error().text) : io(directory.error().text));
  }
  auto plan = plan_entries(zip_path, *directory);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::error_code ec;
  // An archive that cannot fit would fill the disk the writer's saves go to, and fail halfway.
  if (const auto free = free_bytes(fs::absolute(destination, ec)); !ec && free && plan->declared > *free) {
    return std::unexpected(io(fmt::format("refusing to extract {}: its files need {} bytes and only {} bytes are free "
                                          "there. Nothing has been extracted.",
                                          zip_path.string(), plan->declared, *free)));
  }
  // Opened before any folder is made, so that a file the codec cannot read changes nothing;
  // the first run goes on with it.
  std::string open_error;
  std::unique_ptr<ArchiveReader> first = open_reader(zip_path, open_error);
  if (!first) return std::unexpected(zip(std::move(open_error)));
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(io(ec.message()));
  // Every folder once, parents first, so that the files need no checks of their own.
  for (std::size_t i = 0; i < plan->folders.size(); ++i) {
    fs::create_directory(destination / plan->folders.path(i), ec);
    if (ec) return std::unexpected(io(ec.message()));
  }
  const std::size_t count = plan->items.size();
  // Two entries of one name must be written in order: then a single run does it all.
  const std::size_t writers =
      plan->repeated_names
          ? 1
          : std::clamp<std::size_t>(count / kEntriesPerWriter, 1,
                                    std::min<std::size_t>(kMaxWriters, std::max(1u, std::thread::hardware_concurrency())));
  FirstFailure failure;
  util_io::parallel_for(writers, writers, [&](std::size_t, std::size_t run) {
    const std::size_t begin = count * run / writers, end = count * (run + 1) / writers;
    try {
      extract_run(zip_path, destination, *plan, begin, end, run == 0 ? std::move(first) : nullptr, failure);
    } catch (const std::exception& e) {  // allocation: nothing else here throws
      failure.report(begin, io(e.what()));
    }
  });
  if (auto error = failure.take()) return std::unexpected(std::move(*error));
  // The files' names reach the disk too: every folder once, the destination last. A folder that
  // cannot be flushed (some file systems refuse) leaves the files as written.
  for (std::size_t i = 0; i <= plan->folders.size(); ++i) {
    const fs::path folder = i < plan->folders.size() ? destination / plan->folders.path(i) : destination;
    if (auto fd = util_io::default_file_system().open_dir(folder)) {
      (void)util_io::default_file_system().fsync_dir(*fd);
      (void)util_io::default_file_system().close(*fd);
    }
  }
  return {};
}

std::expected<void, RestoreError> restore_backup(const fs::path& zip_path, const fs::path& destination) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return std::unexpected(io(ec.message()));
  if (auto extracted = extract_zip(zip_path, destination); !extracted) return extracted;
  util_io::log_info(restore_log_target, "restore: extracted {} → {}", zip_path.string(), destination.string());
  return {};
}

}  // namespace velmora::backup_service

// A backup of the whole project (default: the generated project of about 2,000 documents)
// beside `zip -qr` of the same folder, and its restore into an empty folder beside `unzip -q` of
// the same archive; warm page cache, median of 7 runs each; targets at most 1.0x. The restore is
// timed like unzip, as a whole process (this program started again with --restore-once) from
// the same archive into a new folder beside unzip's on the same disk, the two taking turns to go
// first; the in-process time is shown beside. Both sides make their files durable as ours do:
// zip's archive is flushed after it, and every file and folder unzip wrote, as the restore
// flushes each file it writes (all of them once written, each before it takes its name) and
// then the folders. Also the rise of the peak resident memory during
// one backup, which stays flat in the project's size because files are streamed into their
// entries, and the same for one restore.
// Usage: bench_backup_project [project folder, e.g. made by velmora-corpus]
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "run_on_project.hpp"
#include "velmora/backup-service/backup.hpp"
#include "velmora/backup-service/restore.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::bench_support;

constexpr int kRuns = 7;

// VmHWM of this process in KiB, or 0.
long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// Resets VmHWM to the current resident size (Linux "clear_refs" 5); false when refused.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// The same relative names with the same bytes below both folders.
bool same_files(const fs::path& a, const fs::path& b) {
  auto listing = [](const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      files[fs::relative(e.path(), root).generic_string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  };
  return listing(a) == listing(b);
}

// Flushes `path` (a file, or a folder with everything below it) as the backup and the restore
// flush theirs; the seconds it took.
double flush_all(const fs::path& path) {
  const auto start = Clock::now();
  const auto flush = [](const fs::path& p, bool folder) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
  };
  if (fs::is_directory(path)) {
    for (const auto& e : fs::recursive_directory_iterator(path)) flush(e.path(), e.is_directory());
    flush(path, true);
  } else {
    flush(path, false);
  }
  return seconds_since(start);
}

// This program, started again to restore one archive as a whole process.
std::optional<double> restore_process(const fs::path& archive, const fs::path& destination) {
  static const fs::path self = fs::read_symlink("/proc/self/exe");
  auto restored = run_process({self.string(), "--restore-once", archive.string(), destination.string()});
  if (!restored || restored->exit_code != 0) return std::nullopt;
  return restored->seconds;
}

int run(const fs::path& root, const fs::path& scratch) {
  std::vector<double> ours, zips, restores, unzips, in_process;
  std::string last_archive;
  std::uint64_t bytes = 0;
  for (int i = 0; i <= kRuns; ++i) {  // run 0 warms the page cache and is not counted
    const fs::path dir = scratch / fmt::format("backups-{}", i);
    auto start = Clock::now();
    auto made = backup_service::create_backup(root, dir, "Manual", fmt::format("2025-03-01T09:30:{:02}", i));
    const double t = seconds_since(start);
    if (!made) {
      fmt::print(stderr, "backup: {}\n", made.error().message());
      return 1;
    }
    bytes = made->size_bytes;
    const fs::path archive = dir / made->filename;
    const fs::path zip_out = scratch / fmt::format("zip-{}.zip", i);
    auto zipped = run_process({"sh", "-c", fmt::format("cd '{}' && exec zip -qr '{}' .", root.string(), zip_out.string())});
    if (!zipped || zipped->exit_code != 0) {
      fmt::print(stderr, "zip -qr failed (is Debian's zip installed?)\n");
      return 1;
    }
    zipped->seconds += flush_all(zip_out);
    // Whole processes, the same archive, both folders in the scratch folder; turns to go first.
    const fs::path restored_dir = scratch / fmt::format("restored-{}", i);
    const fs::path unzipped_dir = scratch / fmt::format("unzipped-{}", i);
    std::optional<double> r;
    std::optional<ProcessRun> unzipped;
    auto unzip = [&] {
      unzipped = run_process({"unzip", "-q", archive.string(), "-d", unzipped_dir.string()});
      if (unzipped && unzipped->exit_code == 0) unzipped->seconds += flush_all(unzipped_dir);
    };
    if (i % 2 == 0) unzip();
    r = restore_process(archive, restored_dir);
    if (i % 2 == 1) unzip();
    if (!r) {
      fmt::print(stderr, "restore: the --restore-once process failed\n");
      return 1;
    }
    if (!unzipped || unzipped->exit_code != 0) {
      fmt::print(stderr, "unzip -q failed (is Debian's unzip installed?)\n");
      return 1;
    }
    if (i == 0 && !same_files(restored_dir, unzipped_dir)) {
      fmt::print(stderr, "restore: the restored files differ from unzip's\n");
      return 1;
    }
    fs::remove_all(restored_dir);
    start = Clock::now();
    auto restored = backup_service::restore_backup(archive, restored_dir);
    const double inside = seconds_since(start);
    if (!restored) {
      fmt::print(stderr, "restore: {}\n", restored.error().message());
      return 1;
    }
    if (i > 0) {
      ours.push_back(t);
      zips.push_back(zipped->seconds);
      restores.push_back(*r);
      unzips.push_back(unzipped->seconds);
      in_process.push_back(inside);
    }
    for (const auto& p : {restored_dir, unzipped_dir}) fs::remove_all(p);
    fs::remove(zip_out);
    fs::remove_all(dir);
  }
  const double b = median(ours), z = median(zips), rs = median(restores), uz = median(unzips),
               inside = median(in_process);
  report("create_backup / zip -qr, its archive flushed", b / z, "x", Target{1.0},
         fmt::format("{:.0f} ms beside {:.0f} ms, {:.1f} MB of files", b * 1e3, z * 1e3, static_cast<double>(bytes) / 1e6));
  report("restore_backup / unzip -q, whole processes, every file and folder flushed", rs / uz, "x", Target{1.0},
         fmt::format("{:.0f} ms beside {:.0f} ms; in process {:.0f} ms", rs * 1e3, uz * 1e3, inside * 1e3));

  const bool reset = reset_peak();
  const long before = reset ? resident_kib() : peak_kib();
  auto made = backup_service::create_backup(root, scratch / "backups-peak", "Manual", "2025-03-01T09:31:00");
  if (!made) return 1;
  const long rise = peak_kib() - before;
  report("create_backup peak memory rise", static_cast<double>(rise) / 1024.0, "MiB", std::nullopt,
         reset ? "peak reset before the backup" : "peak could not be reset: rise over the earlier peak");

  // The restore streams too: its readers' buffers, not the files, make its rise.
  const bool reset_again = reset_peak();
  const long before_restore = reset_again ? resident_kib() : peak_kib();
  if (!backup_service::restore_backup(scratch / "backups-peak" / made->filename, scratch / "restored-peak")) return 1;
  report("restore_backup peak memory rise", static_cast<double>(peak_kib() - before_restore) / 1024.0, "MiB",
         std::nullopt, reset_again ? "peak reset before the restore" : "peak could not be reset: rise over the earlier peak");
  fs::remove_all(scratch / "restored-peak");
  fs::remove_all(scratch / "backups-peak");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  silence_logs();
  if (argc == 4 && std::string_view(argv[1]) == "--restore-once") {
    return backup_service::restore_backup(argv[2], argv[3]) ? 0 : 1;
  }
  return bench_corpus::run_on_project(argc, argv, "backup", run);
}

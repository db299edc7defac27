/*
 * Times programs and code steps for the benchmarks, prints the resulting figures, and empties or
 * measures the page cache around them. Callers gather durations from `seconds_since`, `ms_since`
 * or `run_process`, reduce them with `median` or `percentile`, and hand one number to `report`.
 * The two cache functions walk files through the same `for_each_file`, so what one evicts is the
 * set the other measures. Apart from the process-wide log sink, no state is kept between calls.
 */
#include "bench_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "velmora/util-io/log.hpp"

extern char** environ;

namespace velmora::bench_support {

namespace fs = std::filesystem;

namespace {

class NullSink : public util_io::LogSink {
 public:
  void write(const util_io::LogRecord&) override {}
};

// A root may itself be a file. Errors are not thrown: a root that can't be opened is passed over,
// and a failed step ends the walk of that root only, so a visit may cover fewer files than exist.
template <typename Visit>
void for_each_file(const std::vector<fs::path>& roots, Visit&& visit) {
  for (const auto& root : roots) {
    std::error_code ec;
    if (fs::is_regular_file(root, ec)) {
      visit(root);
      continue;
    }
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file(ec)) visit(it->path());
    }
  }
}

}  // namespace

void silence_logs() { util_io::set_log_sink(std::make_shared<NullSink>()); }

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // Adding 0.5 before the cut rounds to the nearest rank: 300 values at p = 0.99 give 296.01 +
  // 0.5, so index 296. An empty vector would wrap `size() - 1`.
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void report(std::string_view name, double value, std::string_view unit, std::optional<Target> target,
            std::string_view note) {
  const std::string tail = note.empty() ? std::string() : fmt::format(" ({})", note);
  if (!target) {
    fmt::print("[figure] {}: {:.3f} {}{}\n", name, value, unit, tail);
    return;
  }
  // A value equal to the limit misses a "below" target but meets an `at_least` one.
  const bool met = target->at_least ? value >= target->limit : value < target->limit;
  fmt::print("{} {}: {:.3f} {} (target {} {:g} {}){}\n", met ? "[met]   " : "[missed]", name, value, unit,
             target->at_least ? ">=" : "<", target->limit, unit, tail);
  std::fflush(stdout);
}

ScratchFolder::ScratchFolder(std::string_view name) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. `mkdtemp` writes the final name over the X's, so the pattern
  // must be a mutable string.
  std::string pattern = fmt::format("{}/velmora-bench-{}-XXXXXX", base && *base ? base : "/var/tmp", name);
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    std::exit(1);
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error code form keeps a failed removal from throwing out of the destructor, which would
  // end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (ec) fmt::print(stderr, "could not remove {}: {}\n", path_.string(), ec.message());
}

std::optional<ProcessRun> run_process(const std::vector<std::string>& argv, bool keep_output) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made on descriptor 1 below stays
  // open there.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  ProcessRun run;
  const auto start = Clock::now();
  pid_t pid = -1;
  // Returns an error number instead of setting `errno`; `args` borrows the strings of `argv`,
  // which must hold at least the program name.
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  char buffer[65536];
  // Reads even when the output is not kept, since a full pipe would block the child. The end comes
  // only when every write end is closed, so the parent's own had to be closed first.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (keep_output) run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.seconds = seconds_since(start);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string evict_from_page_cache(const std::vector<fs::path>& roots, bool drop_all) {
  ::sync();
  if (drop_all) {
    if (std::FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
      const bool written = std::fputs("3\n", f) >= 0;
      // The text may leave stdio's buffer only at `fclose`, so a refusal by the kernel can show up
      // there.
      if (std::fclose(f) == 0 && written) return "every kernel cache dropped (drop_caches)";
    }
  }
  // The `sync` above matters here because dirty pages are not dropped by this advice; offset 0
  // with length 0 covers the whole file.
  for_each_file(roots, [](const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  });
  return drop_all ? "drop_caches refused: the files' pages evicted (posix_fadvise); folder and inode caches warm"
                  : "the files' pages evicted (posix_fadvise); folder and inode caches warm";
}

double resident_share(const std::vector<fs::path>& roots) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t pages = 0, resident = 0;
  for_each_file(roots, [&](const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Empty files are left out: `mmap` rejects a length of zero.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      const auto size = static_cast<std::size_t>(st.st_size);
      void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      if (map != MAP_FAILED) {
        // One byte per page, rounded up: 10,000 bytes with 4,096-byte pages need 3. Mapping alone
        // reads nothing in, so the measurement doesn't raise the share.
        std::vector<unsigned char> in((size + page - 1) / page);
        if (::mincore(map, size, in.data()) == 0) {
          pages += in.size();
          // Only the lowest bit of each byte tells residency; the others are reserved.
          resident += static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
        }
        ::munmap(map, size);
      }
    }
    ::close(fd);
  });
  return pages == 0 ? 0.0 : static_cast<double>(resident) / static_cast<double>(pages);
}

}  // namespace velmora::bench_support

// What every benchmark program shares: quiet logs, wall-clock timing and order statistics, one
// figure line beside its target (bench/run gathers them into its summary), a scratch folder that
// is removed whatever happens, starting a program directly (no shell) and timing it to its exit,
// and pushing files out of the page cache. Single-threaded helpers for benchmark programs only.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::bench_support {

using Clock = std::chrono::steady_clock;

// Log lines would cost time inside the measured steps and clutter the report.
void silence_logs();

double seconds_since(Clock::time_point start);
double ms_since(Clock::time_point start);

// The value at rank round(p * (n - 1)) of the sorted values; `values` is not empty.
double percentile(std::vector<double> values, double p);
// The value at rank n / 2 of the sorted values (the upper one of an even count).
double median(std::vector<double> values);

// A figure's target: the value must stay below `limit` (or reach at least it, for `at_least`).
struct Target {
  double limit;
  bool at_least = false;
};

// Prints "[met]    name: value unit (target < limit unit)", "[missed] …", or, without a target,
// "[figure] name: value unit". `note` follows in parentheses when not empty.
void report(std::string_view name, double value, std::string_view unit, std::optional<Target> target,
            std::string_view note = {});

// A new folder "velmora-bench-<name>-XXXXXX" under $TMPDIR (else /var/tmp, disk-backed where
// /tmp may be memory), removed with everything in it when this value goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One run of a program started directly with `argv` (argv[0] a path or a name on PATH), its
// standard input empty, its standard output read to the end through a pipe (kept when
// `keep_output`), its standard error discarded. `seconds` runs from just before the start to just
// after the child is reaped.
struct ProcessRun {
  double seconds = 0;
  int exit_code = -1;  // -1: killed by a signal
  std::string output;
};
std::optional<ProcessRun> run_process(const std::vector<std::string>& argv, bool keep_output = false);

// Every regular file below each of `roots` written out and dropped from the page cache
// (posix_fadvise DONTNEED: only these files, nothing of other programs). With `drop_all` and the
// right to, the kernel's caches are dropped as a whole instead (/proc/sys/vm/drop_caches), which
// also empties the folder and inode caches. Answers how it was done.
std::string evict_from_page_cache(const std::vector<std::filesystem::path>& roots, bool drop_all);
// The share of the bytes of every regular file below `roots` that is in the page cache (mincore).
double resident_share(const std::vector<std::filesystem::path>& roots);

}  // namespace velmora::bench_support

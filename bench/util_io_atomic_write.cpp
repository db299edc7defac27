// write_atomic of a 20 KB document beside its floor, the bare system calls of the same durable
// replace: a temporary file written and flushed, renamed over the target, and the folder flushed
// (write_atomic flushes the folder too, so the floor must). The two alternate, in a scratch folder
// under $TMPDIR (else /var/tmp: disk-backed where /tmp may be memory and hide the flush cost).
// Target: the median write_atomic within 1.1x of the median floor.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "bench_support.hpp"
#include "velmora/util-io/atomic_write.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora::bench_support;

std::string document() {
  std::string text = "---\ntitle: Chapter 1\nrev:\n  ABCDEFGH: 12\n---\n\n";
  while (text.size() < 20000) text += "The rain had not stopped since the ferry left the harbour. ";
  text.resize(20000);
  return text;
}

bool bare_replace(const fs::path& target, const std::string& bytes) {
  const fs::path temp = target.parent_path() / (".~" + target.filename().string() + ".floor");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  ok = ::fsync(dir) == 0 && ok;
  ::close(dir);
  return ok;
}

}  // namespace

int main() {
  ScratchFolder scratch("atomic-write");
  const std::string bytes = document();
  const fs::path atomic = scratch.path() / "atomic.md";
  const fs::path bare = scratch.path() / "bare.md";
  constexpr int kWarmUp = 20, kRounds = 400;
  std::vector<double> t_atomic, t_bare;
  for (int i = 0; i < kWarmUp + kRounds; ++i) {
    auto start = Clock::now();
    if (!velmora::util_io::write_atomic(atomic, bytes)) {
      fmt::print(stderr, "write_atomic failed in {}\n", scratch.path().string());
      return 1;
    }
    const double a = ms_since(start) * 1e3;
    start = Clock::now();
    if (!bare_replace(bare, bytes)) {
      fmt::print(stderr, "bare write failed in {}\n", scratch.path().string());
      return 1;
    }
    const double b = ms_since(start) * 1e3;
    if (i >= kWarmUp) {
      t_atomic.push_back(a);
      t_bare.push_back(b);
    }
  }
  report("write_atomic 20 KB", median(t_atomic), "us", std::nullopt,
         fmt::format("p99 {:.1f} us", percentile(t_atomic, 0.99)));
  report("floor: write + fsync + rename + folder fsync 20 KB", median(t_bare), "us", std::nullopt,
         fmt::format("p99 {:.1f} us", percentile(t_bare, 0.99)));
  report("write_atomic / floor", median(t_atomic) / median(t_bare), "x", Target{1.1},
         fmt::format("medians of {} alternating writes", kRounds));
  return 0;
}

// write_atomic of a 20 KB document against the bare minimum a durable replace needs (write,
// fsync, rename of the same bytes). Runs in $VELMORA_BENCH_DIR, else under /var/tmp, which is
// disk-backed where /tmp is often tmpfs and would hide the flush cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "velmora/util-io/atomic_write.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& bench_dir() {
  static const fs::path dir = [] {
    const char* given = std::getenv("VELMORA_BENCH_DIR");
    std::string pattern = std::string(given != nullptr ? given : "/var/tmp") + "/velmora-bench-XXXXXX";
    fs::create_directories(fs::path(pattern).parent_path());
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    const fs::path made = buffer.data();
    std::atexit([] { fs::remove_all(bench_dir()); });
    return made;
  }();
  return dir;
}

std::string document() {
  std::string text = "---\ntitle: Chapter 1\nrev:\n  ABCDEFGH: 12\n---\n\n";
  while (text.size() < 20000) text += "The rain had not stopped since the ferry left the harbour. ";
  text.resize(20000);
  return text;
}

void BM_WriteAtomic(benchmark::State& state) {
  const std::string bytes = document();
  const fs::path target = bench_dir() / "atomic.md";
  for (auto _ : state) {
    if (!velmora::util_io::write_atomic(target, bytes)) state.SkipWithError("write_atomic failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_BareWriteFsyncRename(benchmark::State& state) {
  const std::string bytes = document();
  const fs::path target = bench_dir() / "bare.md";
  const fs::path temp = bench_dir() / ".~bare.md.tmp";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) ==
                                   static_cast<ssize_t>(bytes.size()) &&
                    ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) state.SkipWithError("bare write failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_WriteAtomic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWriteFsyncRename)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

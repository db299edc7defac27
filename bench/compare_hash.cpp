// content_hash beside b3sum, like with like: the same 64 MiB file, in the page cache for every
// run, mapped and hashed by a whole process on both sides (velmora-hash-file and b3sum), each
// started directly and timed from its start to its exit, in turn so that a
// drift of the machine's speed reaches all three alike. The digests must agree.
// Target: velmora-hash-file within 1.1x of `b3sum --num-threads 1` (content_hash is one thread);
// b3sum with its default threads is shown beside it.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora::bench_support;

bool write_random_file(const fs::path& path, std::size_t size) {
  std::mt19937_64 rng(7);
  std::string block(1 << 20, '\0');
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (std::size_t done = 0; done < size && ok; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(block.data() + i, &v, 8);
    }
    ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  }
  return std::fclose(f) == 0 && ok;
}

std::string digest_of(const std::vector<std::string>& argv) {
  auto run = run_process(argv, true);
  if (!run || run->exit_code != 0) return {};
  return run->output.substr(0, run->output.find(' '));
}

}  // namespace

int main() {
  ScratchFolder scratch("hash");
  constexpr std::size_t kSize = 64u << 20;
  const fs::path file = scratch.path() / "input.bin";
  if (!write_random_file(file, kSize)) {
    fmt::print(stderr, "could not write {}\n", file.string());
    return 1;
  }
  const std::vector<std::string> ours = {VELMORA_HASH_FILE_PATH, file.string()};
  const std::vector<std::string> single = {"b3sum", "--num-threads", "1", file.string()};
  const std::vector<std::string> threaded = {"b3sum", file.string()};

  // The first runs read the file into the page cache and check that all three agree.
  const std::string expected = digest_of(single);
  if (expected.size() != 64) {
    fmt::print("b3sum not found or failed: the hash comparison is skipped\n");
    return 0;
  }
  if (digest_of(ours) != expected || digest_of(threaded) != expected) {
    fmt::print(stderr, "velmora-hash-file and b3sum disagree on {}\n", file.string());
    return 1;
  }
  fmt::print("64 MiB file, {:.0f}% in the page cache before the timed runs\n", resident_share({file}) * 100);

  constexpr int kRounds = 15;
  std::vector<double> t_ours, t_single, t_threaded;
  for (int i = 0; i < kRounds; ++i) {
    for (auto [argv, times] : {std::pair{&ours, &t_ours}, {&single, &t_single}, {&threaded, &t_threaded}}) {
      auto run = run_process(*argv);
      if (!run || run->exit_code != 0) {
        fmt::print(stderr, "{} failed\n", (*argv)[0]);
        return 1;
      }
      times->push_back(run->seconds * 1e3);
    }
  }
  const double m_ours = median(t_ours), m_single = median(t_single), m_threaded = median(t_threaded);
  const auto mbps = [](double ms) { return fmt::format("{:.0f} MB/s", static_cast<double>(kSize) / 1e6 / (ms / 1e3)); };
  report("velmora-hash-file 64 MiB, whole process", m_ours, "ms", std::nullopt, mbps(m_ours));
  report("b3sum --num-threads 1 64 MiB, whole process", m_single, "ms", std::nullopt, mbps(m_single));
  report("b3sum (default threads) 64 MiB, whole process", m_threaded, "ms", std::nullopt, mbps(m_threaded));
  report("velmora-hash-file / b3sum --num-threads 1", m_ours / m_single, "x", Target{1.1},
         fmt::format("medians of {} runs each", kRounds));
  report("velmora-hash-file / b3sum (default threads)", m_ours / m_threaded, "x", std::nullopt,
         "b3sum hashes with every core; content_hash with one");
  return 0;
}

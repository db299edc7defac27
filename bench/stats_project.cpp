// project_statistics over the whole generated million-word project (about 2,000 documents),
// as the statistics dialog asks for it; the target is under 1 s on 8 cores. Also the home
// screen's quick figures over the same folder.
// Usage: bench_stats_project [project folder to generate into (default: a temporary folder)]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "generate_project.hpp"
#include "velmora/command-api/statistics.hpp"
#include "velmora/util-io/log.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace velmora;

class NullSink : public util_io::LogSink {
 public:
  void write(const util_io::LogRecord&) override {}
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int run(const fs::path& root, bool generated_here) {
  util_io::set_log_sink(std::make_shared<NullSink>());
  auto start = Clock::now();
  auto project = bench_corpus::generate_project(root);
  if (!project) {
    fmt::print(stderr, "generating the project failed: {}\n", project.error());
    return 1;
  }
  fmt::print("corpus: {} documents, {} words, {:.1f} MB (generated in {:.2f} s); {} hardware threads\n",
             project->documents, project->words, static_cast<double>(project->bytes) / 1e6, seconds_since(start),
             std::thread::hardware_concurrency());

  constexpr int kRuns = 7;
  std::vector<double> times;
  std::uint64_t words = 0;
  for (int i = 0; i < kRuns; ++i) {
    start = Clock::now();
    auto stats = command_api::project_statistics_task(root, command_api::StatsScope{}, nullptr, false);
    times.push_back(seconds_since(start));
    if (!stats) {
      fmt::print(stderr, "statistics: {}\n", stats.error().message);
      return 1;
    }
    words = stats->word_count;
    if (i == 0) {
      fmt::print("figures: {} words, {} documents, {} sentences, {} paragraphs, {} distinct words listed{}\n",
                 stats->word_count, stats->document_count, stats->sentence_count, stats->paragraph_count,
                 stats->word_frequency.size(), stats->word_frequency_truncated ? " (truncated)" : "");
    }
  }
  const double m = median(times);
  fmt::print("project_statistics whole ({} runs): median {:.3f} s, best {:.3f} s, {:.2f} M words/s (target < 1 s)\n",
             kRuns, m, *std::min_element(times.begin(), times.end()), static_cast<double>(words) / m / 1e6);

  std::vector<double> quick;
  for (int i = 0; i < kRuns; ++i) {
    start = Clock::now();
    auto q = command_api::quick_stats_task(root);
    quick.push_back(seconds_since(start));
    if (!q) return 1;
  }
  fmt::print("quick_stats ({} runs): median {:.3f} s\n", kRuns, median(quick));
  if (generated_here) fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return run(fs::absolute(argv[1]), false);
  const fs::path root = fs::temp_directory_path() /
                        fmt::format("velmora-bench-stats-{}", Clock::now().time_since_epoch().count()) /
                        "The Lantern Keeper.velmora";
  const int status = run(root, true);
  fs::remove_all(root.parent_path());
  return status;
}

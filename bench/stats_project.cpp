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

#include "bench_support.hpp"
#include "generate_project.hpp"
#include "velmora/command-api/statistics.hpp"
#include "velmora/util-io/log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::generate_corpus;
using bench_support::median;
using bench_support::seconds_since;
using bench_support::silence_logs;

int run(const fs::path& root, bool generated_here) {
  silence_logs();
  auto start = Clock::now();
  auto project = generate_corpus(root);
  if (!project) return 1;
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
  return velmora::bench_support::run_in_project_folder(argc, argv, "velmora-bench-stats", run);
}

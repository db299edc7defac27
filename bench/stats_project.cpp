// project_statistics over the whole project (default: the generated million-word project of
// about 2,000 documents), as the statistics dialog asks for it; target under 1 s. Also the home
// screen's quick figures over the same folder (no target).
// Usage: bench_stats_project [project folder, e.g. made by velmora-corpus]
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "run_on_project.hpp"
#include "velmora/command-api/statistics.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::bench_support;

int run(const fs::path& root, const fs::path&) {
  constexpr int kRuns = 7;
  std::vector<double> times;
  std::uint64_t words = 0, documents = 0;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    auto stats = command_api::project_statistics_task(root, command_api::StatsScope{}, nullptr, false);
    times.push_back(seconds_since(start));
    if (!stats) {
      fmt::print(stderr, "statistics: {}\n", stats.error().message);
      return 1;
    }
    words = stats->word_count;
    documents = stats->document_count;
  }
  const double m = median(times);
  report("project_statistics, whole project", m * 1e3, "ms", Target{1000},
         fmt::format("{} words in {} documents, {:.2f} M words/s, {} hardware threads", words, documents,
                     static_cast<double>(words) / m / 1e6, std::thread::hardware_concurrency()));

  std::vector<double> quick;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = Clock::now();
    auto q = command_api::quick_stats_task(root);
    quick.push_back(seconds_since(start));
    if (!q) return 1;
  }
  report("quick_stats", median(quick) * 1e3, "ms", std::nullopt);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_corpus::run_on_project(argc, argv, "stats", run); }

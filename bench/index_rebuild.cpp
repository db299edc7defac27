// A full rebuild_index of the project (default: the generated 2,000-document project) into a
// fresh index file each run, the files in the page cache. No target of its own: the first open,
// which rebuilds, has one (bench_lifecycle_open). Searches are timed by bench_stats_search.
// Usage: bench_index_rebuild [project folder, e.g. made by velmora-corpus]
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "bench_support.hpp"
#include "run_on_project.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/project-manager/rebuild.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::bench_support;

void remove_index(const fs::path& index) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(index.string() + suffix));
}

int run(const fs::path& root, const fs::path& scratch) {
  const fs::path index = scratch / "index.sqlite";
  constexpr int kRuns = 5;
  std::vector<double> times;
  std::size_t files = 0;
  for (int i = 0; i < kRuns; ++i) {
    remove_index(index);
    auto db = db_index::open_index(index);
    if (!db) {
      fmt::print(stderr, "open_index: {}\n", db.error().message());
      return 1;
    }
    const auto start = Clock::now();
    auto built = project_manager::rebuild_index(*db, root);
    times.push_back(seconds_since(start));
    if (!built) {
      fmt::print(stderr, "rebuild_index: {}\n", built.error().message());
      return 1;
    }
    files = *built;
  }
  const double m = median(times);
  report("rebuild_index, fresh index", m * 1e3, "ms", std::nullopt,
         fmt::format("{} files, {:.0f} documents/s; best {:.1f} ms of {}", files, static_cast<double>(files) / m,
                     *std::min_element(times.begin(), times.end()) * 1e3, kRuns));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_corpus::run_on_project(argc, argv, "index", run); }

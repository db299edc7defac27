// Full rebuild_index of the generated 2,000-document project, then full-text queries over the
// index it built (the search command's statement), with `rg -c` on the same files as a reference.
// Usage: bench_index_rebuild [project folder to generate into (default: a temporary folder)]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "generate_project.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::generate_corpus;
using bench_support::percentile;
using bench_support::seconds_since;
using bench_support::silence_logs;

void remove_index(const fs::path& index) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(index.string() + suffix));
}

// The statement the search command builds without filters.
constexpr std::string_view kSearchSql =
    "SELECT f.ulid, COALESCE(n.title, f.title), COALESCE(n.disk_path, ''),\n"
    "  snippet(doc_fts, 3, char(1), char(2), '…', 16) AS snippet,\n"
    "  f.rank\n"
    "  FROM doc_fts f\n"
    "  LEFT JOIN node n ON n.ulid = f.ulid\n"
    "  WHERE doc_fts MATCH ?1\n"
    "  ORDER BY rank\n"
    "  LIMIT ?2";

int run(const fs::path& root, bool generated_here) {
  silence_logs();

  auto start = Clock::now();
  auto project = generate_corpus(root);
  if (!project) return 1;
  fmt::print("corpus: {} documents, {} folders, {} words, {:.1f} MB in {} (generated in {:.2f} s)\n",
             project->documents, project->folders, project->words,
             static_cast<double>(project->bytes) / 1e6, root.string(), seconds_since(start));

  const fs::path index = root.parent_path() / (root.filename().string() + "-index.sqlite");
  constexpr int kRuns = 5;
  std::vector<double> times;
  std::size_t files = 0;
  for (int run = 0; run < kRuns; ++run) {
    remove_index(index);
    auto db = db_index::open_index(index);
    if (!db) {
      fmt::print(stderr, "open_index: {}\n", db.error().message());
      return 1;
    }
    start = Clock::now();
    auto built = project_manager::rebuild_index(*db, root);
    times.push_back(seconds_since(start));
    if (!built) {
      fmt::print(stderr, "rebuild_index: {}\n", built.error().message());
      return 1;
    }
    files = *built;
  }
  const double median = percentile(times, 0.5);
  const double best = *std::min_element(times.begin(), times.end());
  fmt::print("rebuild_index ({} runs, fresh index each): median {:.3f} s, best {:.3f} s; "
             "{} files: {:.0f} documents/s, {:.1f} MB/s (median)\n",
             kRuns, median, best, files, static_cast<double>(files) / median,
             static_cast<double>(project->bytes) / 1e6 / median);

  auto db = db_index::open_index(index);
  if (!db) return 1;
  const std::string word(bench_corpus::kProbeWord);
  const struct {
    const char* name;
    std::string query;
  } queries[] = {
      {"one word", fmt::format("\"{}\"", word)},
      {"two words", fmt::format("\"{}\" \"{}\"", word, bench_corpus::kProbeSecondWord)},
      {"phrase", fmt::format("\"{}\"", bench_corpus::kProbePhrase)},
      {"prefix", fmt::format("\"{}\"*", bench_corpus::kProbePrefix)},
  };
  constexpr int kQueries = 300;
  for (const auto& q : queries) {
    std::vector<double> latencies;
    std::size_t hits = 0;
    for (int i = 0; i < kQueries; ++i) {
      start = Clock::now();
      auto found = db_index::collect_search_hits(*db, kSearchSql, {q.query, 50});
      latencies.push_back(seconds_since(start) * 1e3);
      if (!found) {
        fmt::print(stderr, "query {}: {}\n", q.query, found.error().message());
        return 1;
      }
      hits = found->size();
    }
    fmt::print("query {:<9} {:<28} median {:.3f} ms, p99 {:.3f} ms ({} hits, limit 50)\n", q.name,
               q.query, percentile(latencies, 0.5), percentile(latencies, 0.99), hits);
  }

  // The same word over the same files with ripgrep, run through the shell as a user would.
  std::vector<double> rg_times;
  std::size_t matching_files = 0;
  for (int i = 0; i < 5; ++i) {
    start = Clock::now();
    const std::string command = fmt::format("rg -c -w {} '{}' 2>/dev/null", word, root.string());
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) break;
    matching_files = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) ++matching_files;
    pipe.reset();
    rg_times.push_back(seconds_since(start) * 1e3);
  }
  if (!rg_times.empty()) {
    fmt::print("reference rg -c -w {}: median {:.2f} ms over 5 runs ({} files match)\n", word,
               percentile(rg_times, 0.5), matching_files);
  }

  remove_index(index);
  if (generated_here) fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return velmora::bench_support::run_in_project_folder(argc, argv, "velmora-bench", run);
}

// The search command's full path over the generated project's rebuilt index: the writer's text
// quoted into an FTS5 query, the filters (a folder filter reads every node row), the statement,
// snippets and their escaping; the bare statement's latency is in bench_index_rebuild.
// Usage: bench_stats_search [project folder to generate into (default: a temporary folder)]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "bench_support.hpp"
#include "generate_project.hpp"
#include "velmora/command-api/search.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::generate_corpus;
using bench_support::ms_since;
using bench_support::percentile;
using bench_support::silence_logs;

int run(const fs::path& root, bool generated_here) {
  silence_logs();
  auto project = generate_corpus(root);
  if (!project) return 1;
  const fs::path index = root.parent_path() / (root.filename().string() + "-index.sqlite");
  command_api::SearchState state;
  {
    auto db = db_index::open_index(index);
    if (!db || !project_manager::rebuild_index(*db, root)) {
      fmt::print(stderr, "could not build the index\n");
      return 1;
    }
    state.lock_index_ignoring_poison()->emplace(std::move(*db));
  }
  auto layout = project_manager::load_layout(root);
  std::string folder;
  if (layout) {
    // A rebuild leaves parent links to the open, which writes them from the binder; the folder
    // filter walks them.
    auto db = state.lock_index_ignoring_poison();
    const std::function<void(const project_manager::ProjectNode&)> link = [&](const project_manager::ProjectNode& parent) {
      for (const auto& child : parent.children) {
        (void)(*db)->execute("UPDATE node SET parent_ulid = ?1 WHERE ulid = ?2", {parent.ulid, child.ulid});
        link(child);
      }
    };
    for (const auto& node : layout->nodes) link(node);
  }
  if (layout) {
    for (const auto& node : layout->nodes) {
      if (node.kind == project_manager::NodeKind::folder && node.path != "StoryBible") {
        folder = node.ulid;
        break;
      }
    }
  }
  std::size_t below = 0;
  {
    auto db = state.lock_index_ignoring_poison();
    auto documents = command_api::documents_below(**db, folder);
    below = documents ? documents->size() : 0;
  }
  fmt::print("corpus: {} documents, {} words; folder filter on the first manuscript folder ({} documents below)\n",
             project->documents, project->words, below);

  command_api::SearchFilters in_folder;
  in_folder.folder = folder;
  command_api::SearchFilters labelled;
  labelled.status = "draft";
  const std::string word(bench_corpus::kProbeWord);
  const struct {
    const char* name;
    std::string text;
    std::optional<command_api::SearchFilters> filters;
  } queries[] = {
      {"one word", word, std::nullopt},
      {"two words", word + " " + std::string(bench_corpus::kProbeSecondWord), std::nullopt},
      {"prefix", std::string(bench_corpus::kProbePrefix) + "*", std::nullopt},
      {"operators", word + " AND \"OR\" NEAR", std::nullopt},
      {"status", word, labelled},
      {"folder", word, in_folder},
  };
  constexpr int kQueries = 300;
  for (const auto& q : queries) {
    std::vector<double> latencies;
    std::size_t hits = 0;
    for (int i = 0; i < kQueries; ++i) {
      const auto start = Clock::now();
      auto found = command_api::query_search_index(q.text, q.filters, state);
      latencies.push_back(ms_since(start));
      if (!found) {
        fmt::print(stderr, "query {}: {}\n", q.text, found.error().message);
        return 1;
      }
      hits = found->size();
    }
    fmt::print("search_documents {:<9} {:<32} median {:.3f} ms, p99 {:.3f} ms ({} hits)\n", q.name, q.text,
               percentile(latencies, 0.5), percentile(latencies, 0.99), hits);
  }
  state.lock_index_ignoring_poison()->reset();
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path(index.string() + suffix));
  if (generated_here) fs::remove_all(root);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return velmora::bench_support::run_in_project_folder(argc, argv, "velmora-bench-search", run);
}

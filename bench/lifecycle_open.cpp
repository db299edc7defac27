// open_project on the generated 2,000-document project: first open (no cache folder content,
// so the index is rebuilt) and reopen (index current), against the targets of 2.5 s and 300 ms.
// Usage: bench_lifecycle_open [project folder to generate into (default: a temporary folder)]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.hpp"
#include "generate_project.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/project-manager/backfill.hpp"
#include "velmora/project-manager/layout_merge.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::generate_corpus;
using bench_support::median;
using bench_support::seconds_since;
using bench_support::silence_logs;

double worst(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

void report(std::string_view what, const std::vector<double>& times, double target) {
  const double m = median(times);
  fmt::print("{}: median {:.1f} ms, worst {:.1f} ms over {} runs; target {:.0f} ms, ratio {:.2f} ({})\n",
             what, m * 1e3, worst(times) * 1e3, times.size(), target * 1e3, m / target,
             m < target ? "met" : "MISSED");
}

std::string read_bytes(const fs::path& p) {
  std::string out;
  if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Where a reopen spends its time, step by step, on the index the runs above left current.
int breakdown(const fs::path& root, const fs::path& cache) {
  namespace pm = project_manager;
  auto phase = [](std::string_view name, auto&& step) {
    auto start = Clock::now();
    step();
    fmt::print("  {:<28} {:8.1f} ms\n", name, seconds_since(start) * 1e3);
  };
  fmt::print("reopen, step by step:\n");
  pm::ProjectLayout layout;
  phase("load layout", [&] { layout = pm::load_layout_or_rebuild(root); });
  phase("merge with disk", [&] { (void)pm::merge_layout_with_disk(root, layout); });
  auto db = db_index::open_index(pm::index_db_path(root, cache));
  if (!db) return 1;
  phase("read all rows", [&] { (void)db_index::all_nodes(*db); });
  phase("align with layout", [&] { (void)pm::align_index_with_layout(*db, root); });
  phase("derive relationships", [&] { pm::derive_bible_relationships(*db, root); });
  phase("backfill bodies", [&] { (void)pm::backfill_missing_fts_bodies(*db, root); });
  phase("full rebuild", [&] { (void)pm::rebuild_index(*db, root); });
  return 0;
}

int run(const fs::path& work) {
  silence_logs();
  document_revision::init_installer_id(work / "appdata");

  const fs::path root = work / "Generated.velmora";
  auto start = Clock::now();
  auto project = generate_corpus(root);
  if (!project) return 1;
  fmt::print("corpus: {} documents, {} folders, {} words, {:.1f} MB (generated in {:.2f} s)\n",
             project->documents, project->folders, project->words,
             static_cast<double>(project->bytes) / 1e6, seconds_since(start));

  // Every first open starts from the same files: an open that repairs the layout saves it.
  const std::string layout_bytes = read_bytes(project_manager::layout_path(root));
  const fs::path cache = work / "appdata/projects/BENCH";

  constexpr int kFirstRuns = 5;
  std::vector<double> first;
  for (int i = 0; i < kFirstRuns; ++i) {
    fs::remove_all(cache);
    fs::create_directories(cache);
    write_bytes(project_manager::layout_path(root), layout_bytes);
    start = Clock::now();
    auto opened = project_manager::open_project(root, cache);
    first.push_back(seconds_since(start));
    if (!opened) {
      fmt::print(stderr, "open_project: {}\n", opened.error().message());
      return 1;
    }
  }

  constexpr int kReopenRuns = 15;
  std::vector<double> reopen;
  std::size_t nodes = 0;
  for (int i = 0; i < kReopenRuns; ++i) {
    start = Clock::now();
    auto opened = project_manager::open_project(root, cache);
    reopen.push_back(seconds_since(start));
    if (!opened) {
      fmt::print(stderr, "open_project: {}\n", opened.error().message());
      return 1;
    }
    nodes = opened->layout.nodes.size();
  }
  fmt::print("layout: {} top-level nodes after the merge\n", nodes);
  report("first open (full rebuild)", first, 2.5);
  report("reopen (index current)", reopen, 0.3);
  return breakdown(root, cache);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    fs::path work = argv[1];
    fs::create_directories(work);
    return run(work);
  }
  const fs::path work = fs::temp_directory_path() / fmt::format("velmora-bench-open-{}", ::getpid());
  fs::create_directories(work);
  int rc = run(work);
  std::error_code ec;
  fs::remove_all(work, ec);
  return rc;
}

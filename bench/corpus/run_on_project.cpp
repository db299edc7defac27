/*
 * Chooses the project, times its generation if one is needed, and hands it to the benchmark with a
 * scratch folder that lives until the run is over. A project named by the caller stays where it
 * is, and the folder around it is listed before and after the run so that new empty folders can be
 * removed. A generated project sits inside the scratch folder and needs no such step.
 */
#include "run_on_project.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <set>

#include "bench_support.hpp"
#include "generate_project.hpp"

namespace velmora::bench_corpus {

namespace fs = std::filesystem;

namespace {

std::set<fs::path> entries_of(const fs::path& folder) {
  std::set<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.insert(it->path());
  return out;
}

// Nested folders without files count as empty. A listing error answers false, so a folder that
// can't be read to the end is kept.
bool holds_no_file(const fs::path& folder) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_directory(ec)) return false;
  }
  return !ec;
}

}  // namespace

int run_on_project(int argc, char** argv, std::string_view name,
                   int (*run)(const fs::path& root, const fs::path& scratch)) {
  bench_support::silence_logs();
  bench_support::ScratchFolder scratch(name);
  if (argc > 1) {
    const fs::path root = fs::absolute(argv[1]);
    if (!fs::is_regular_file(root / "project.json")) {
      fmt::print(stderr, "{}: not a project folder (no project.json)\n", root.string());
      return 1;
    }
    fmt::print("project: {}\n", root.string());
    // An open makes empty folders beside the project (the default backups folder): those that
    // were not there before go again.
    const std::set<fs::path> before = entries_of(root.parent_path());
    const int status = run(root, scratch.path());
    for (const fs::path& entry : entries_of(root.parent_path())) {
      std::error_code ec;
      // Removes only folders that are new and hold no file at any depth; anything written beside
      // the project stays.
      if (!before.contains(entry) && fs::is_directory(entry, ec) && holds_no_file(entry)) fs::remove_all(entry, ec);
    }
    return status;
  }
  const fs::path root = scratch.path() / "The Lantern Keeper.velmora";
  const auto start = bench_support::Clock::now();
  auto project = generate_project(root);
  if (!project) {
    fmt::print(stderr, "generating the project failed: {}\n", project.error());
    return 1;
  }
  fmt::print("project: generated, {} documents, {} folders, {} words, {:.1f} MB ({:.2f} s)\n", project->documents,
             project->folders, project->words, static_cast<double>(project->bytes) / 1e6,
             bench_support::seconds_since(start));
  return run(root, scratch.path());
}

}  // namespace velmora::bench_corpus

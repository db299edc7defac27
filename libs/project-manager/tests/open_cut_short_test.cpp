// An open cut short — the application quits while a large project's first open repairs its
// layout and builds its index, and the process ends with the open's thread still running — must
// leave the writer's files as they were and let the next open come up whole: every document in
// the layout, indexed under the layout's identity and searchable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "lifecycle_fixture.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/project-manager/layout_merge.hpp"
#include "velmora/project-manager/lifecycle.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;
using namespace std::chrono_literals;

constexpr int kFolders = 8;
constexpr int kPerFolder = 60;

OpenOptions no_wait() {
  OpenOptions options;
  options.merge.wait_before_recheck = [] {};
  return options;
}

// A large project as another machine or an older copy leaves it: settings and documents, no
// layout and no index yet. Every other document carries no id, so the open names it.
void write_large_project(const fs::path& root) {
  write_settings(root);
  for (int f = 0; f < kFolders; ++f) {
    for (int d = 0; d < kPerFolder; ++d) {
      const std::string rel = "Part " + std::to_string(f) + "/Scene " + std::to_string(d) + ".md";
      const std::string body = "The lighthouse keeper wrote scene " + std::to_string(d) + " of part " +
                               std::to_string(f) + ".\n";
      if (d % 2 == 0) write_doc(root, rel, util_io::new_ulid(), body);
      else write_file(root / rel, body);
    }
  }
}

std::map<std::string, std::string> markdown_files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".md") files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
  }
  return files;
}

std::int64_t count(db_index::IndexDb& db, std::string_view sql) {
  std::int64_t n = -1;
  auto done = db.for_each_row(sql, {}, [&](const db_index::Row& row) -> std::expected<void, db_index::DbError> {
    auto v = row.integer(0);
    if (!v) return std::unexpected(v.error());
    n = *v;
    return {};
  });
  EXPECT_TRUE(done) << sql;
  return n;
}

// Runs the open in a child process and ends the process `after` into it, as the exit does to
// the open's thread. Whether the open was still running when the process ended.
bool open_cut_after(const fs::path& root, const fs::path& cache, std::chrono::microseconds after) {
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (child == 0) {
    (void)open_project(root, cache, no_wait());
    ::_exit(0);
  }
  std::this_thread::sleep_for(after);
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFSIGNALED(status);
}

TEST(OpenCutShort, the_next_open_is_whole_wherever_the_first_one_stopped) {
  TempDir tmp;
  const fs::path pristine = tmp / "Pristine";
  write_large_project(pristine);
  const std::map<std::string, std::string> words = markdown_files(pristine);
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kFolders * kPerFolder));

  // How long a whole first open takes here, so that the cuts land inside it.
  const fs::path timed = tmp / "Timed";
  fs::copy(pristine, timed, fs::copy_options::recursive);
  fs::create_directories(tmp / "timed-cache");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(open_project(timed, tmp / "timed-cache", no_wait()));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

  int cut = 0;
  for (const int percent : {2, 10, 25, 40, 55, 70, 85, 95}) {
    SCOPED_TRACE("cut at " + std::to_string(percent) + "% of " + std::to_string(whole.count()) + " µs");
    const fs::path root = tmp / ("Novel " + std::to_string(percent));
    const fs::path cache = tmp / ("cache " + std::to_string(percent));
    fs::copy(pristine, root, fs::copy_options::recursive);
    fs::create_directories(cache);
    cut += open_cut_after(root, cache, whole * percent / 100) ? 1 : 0;

    // The writer's words are untouched, whatever the open had reached.
    EXPECT_EQ(markdown_files(root), words);

    auto opened = open_project(root, cache, no_wait());
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(project_model::load_layout(root).value(), opened->layout);
    db_index::IndexDb& db = *opened->index;
    for (const auto& [rel, text] : words) {
      const project_model::ProjectNode* node = find_node_by_path(opened->layout.nodes, rel);
      ASSERT_NE(node, nullptr) << rel << " is missing from the layout";
      auto row = db_index::node_by_path(db, rel);
      ASSERT_TRUE(row && *row) << rel << " is missing from the index";
      EXPECT_EQ((*row)->ulid, node->ulid) << rel;
    }
    EXPECT_EQ(count(db, "SELECT count(*) FROM doc_fts WHERE doc_fts MATCH 'lighthouse'"),
              static_cast<std::int64_t>(words.size()));
  }
  // Most cuts must have caught the open running, or this showed nothing.
  EXPECT_GE(cut, 4) << "the open finished before most cuts; a whole open took " << whole.count() << " µs";
}

}  // namespace
}  // namespace velmora::project_manager

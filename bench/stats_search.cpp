// The search command's whole path beside ripgrep on the same folder. velmora-invoke, the headless
// host, opens the project (open_project_cmd); each search_documents call then goes through the
// host as the interface's calls do (request line, dispatcher, the command layer's quoting,
// filters, statement and snippets, the reply's JSON) and is timed from writing the request to
// reading its reply. `rg -c -w WORD` is started directly (no shell) on the same folder, or on the
// filter's folder, and timed from its start to its exit; both run with the files in the page
// cache. The mix: a word in one scene in four, a common word ("the"), two words, a prefix,
// operator words, a status filter and a folder filter.
// Targets: each search's median under 50 ms (the budget of a keystroke to painted results), and,
// where rg searches the same, under rg's median.
// Usage: bench_stats_search [project folder, e.g. made by velmora-corpus]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "generate_project.hpp"
#include "run_on_project.hpp"
#include "velmora/project-model/layout.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace velmora;
using namespace velmora::bench_support;

// One velmora-invoke process, driven a line at a time.
class Host {
 public:
  explicit Host(const fs::path& data_dir) {
    ::setenv("VELMORA_DATA_DIR", data_dir.c_str(), 1);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(VELMORA_INVOKE_PATH), nullptr};
    if (::posix_spawn(&pid_, VELMORA_INVOKE_PATH, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
  }
  ~Host() {
    if (to_ >= 0) ::close(to_);  // the end of its input: the host answers what is left and exits
    if (from_ != nullptr) {
      while (::getline(&line_, &size_, from_) > 0) {
      }
      std::fclose(from_);
    }
    std::free(line_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0 && from_ != nullptr; }

  // Sends one call and reads up to its reply (events on the way are skipped); the reply's line.
  std::optional<std::string> call(const std::string& cmd, const Json& args) {
    const int id = ++next_id_;
    const std::string request = Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    if (::write(to_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return std::nullopt;
    const std::string prefix = fmt::format("{{\"id\":{},", id);
    for (ssize_t n; (n = ::getline(&line_, &size_, from_)) > 0;) {
      std::string_view text(line_, static_cast<std::size_t>(n));
      if (text.starts_with(prefix)) return std::string(text);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
  char* line_ = nullptr;
  std::size_t size_ = 0;
  int next_id_ = 0;
};

bool replied_ok(const std::string& line) { return line.find("\"ok\":true") != std::string::npos; }

// The first folder below the first top-level folder (a part of the manuscript).
const project_model::ProjectNode* filter_folder(const project_model::ProjectLayout& layout) {
  for (const auto& top : layout.nodes) {
    if (top.kind != project_model::NodeKind::folder) continue;
    for (const auto& child : top.children) {
      if (child.kind == project_model::NodeKind::folder) return &child;
    }
  }
  return nullptr;
}

int run(const fs::path& root, const fs::path& scratch) {
  auto layout = project_model::load_layout(root);
  if (!layout) {
    fmt::print(stderr, "{}: no layout\n", root.string());
    return 1;
  }
  const auto* folder = filter_folder(*layout);
  if (folder == nullptr) {
    fmt::print(stderr, "{}: no folder below a top-level folder for the folder filter\n", root.string());
    return 1;
  }
  const fs::path folder_path = root / folder->path;

  Host host(scratch / "data");
  if (!host.started()) {
    fmt::print(stderr, "could not start {}\n", VELMORA_INVOKE_PATH);
    return 1;
  }
  const auto opened = host.call("open_project_cmd", Json{{"path", root.string()}});
  if (!opened || !replied_ok(*opened)) {
    fmt::print(stderr, "open_project_cmd: {}\n", opened.value_or("no reply"));
    return 1;
  }
  fmt::print("folder filter: {} (rg searches that folder)\n", folder->path);

  // A reply with no work behind it: what the host's round trip costs every call.
  std::vector<double> floor;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    if (!host.call("get_app_version", Json::object())) return 1;
    floor.push_back(ms_since(start));
  }
  report("host round trip (get_app_version)", median(floor), "ms", std::nullopt);

  const std::string word(bench_corpus::kProbeWord);
  struct Query {
    std::string name, text;
    Json filters;
    std::optional<fs::path> rg_in;  // where `rg -c -w text` searches the same
  };
  const std::vector<Query> queries = {
      {"one word", word, nullptr, root},
      {"common word", "the", nullptr, root},
      {"two words", word + " " + std::string(bench_corpus::kProbeSecondWord), nullptr, std::nullopt},
      {"prefix", std::string(bench_corpus::kProbePrefix) + "*", nullptr, std::nullopt},
      {"operator words", word + " AND \"OR\" NEAR", nullptr, std::nullopt},
      {"status filter", word, Json{{"status", "draft"}}, std::nullopt},
      {"folder filter", word, Json{{"folder", folder->ulid}}, folder_path},
      {"folder filter, common word", "the", Json{{"folder", folder->ulid}}, folder_path},
  };
  constexpr int kWarmUp = 5, kSearches = 60, kRgRuns = 15;
  for (const auto& q : queries) {
    std::vector<double> times;
    std::size_t hits = 0;
    for (int i = 0; i < kWarmUp + kSearches; ++i) {
      const auto start = Clock::now();
      auto reply = host.call("search_documents", Json{{"query", q.text}, {"filters", q.filters}});
      const double ms = ms_since(start);
      if (!reply || !replied_ok(*reply)) {
        fmt::print(stderr, "search_documents {}: {}\n", q.text, reply.value_or("no reply"));
        return 1;
      }
      if (i >= kWarmUp) times.push_back(ms);
      if (i == 0) hits = Json::parse(*reply)["value"].size();
    }
    const double m = median(times);
    report(fmt::format("search_documents {} \"{}\"", q.name, q.text), m, "ms", Target{50},
           fmt::format("p99 {:.2f} ms, {} hits", percentile(times, 0.99), hits));
    if (!q.rg_in) continue;
    const std::vector<std::string> rg = {"rg", "-c", "-w", q.text, q.rg_in->string()};
    std::vector<double> rg_times;
    std::size_t files = 0;
    for (int i = 0; i < kRgRuns + 1; ++i) {
      auto ran = run_process(rg, i == 0);
      if (!ran || ran->exit_code < 0 || ran->exit_code > 1) {
        fmt::print("rg not found or failed: no comparison for {}\n", q.name);
        break;
      }
      if (i == 0) {
        files = static_cast<std::size_t>(std::count(ran->output.begin(), ran->output.end(), '\n'));
      } else {
        rg_times.push_back(ran->seconds * 1e3);
      }
    }
    if (rg_times.empty()) continue;
    const double r = median(rg_times);
    report(fmt::format("rg -c -w {} on {}", q.text, *q.rg_in == root ? "the project folder" : "the filter's folder"), r,
           "ms", std::nullopt,
           fmt::format("{} files match", files));
    if (hits == 0 && files > 0) {
      // A search that finds nothing where rg finds files did not do the same work: no ratio.
      report(fmt::format("search_documents {} hits where rg finds {} files", q.name, files), 0, "hits",
             Target{1, true}, "no ratio to rg: the search found nothing");
      continue;
    }
    report(fmt::format("search_documents {} / rg", q.name), m / r, "x", Target{1.0});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_corpus::run_on_project(argc, argv, "search", run); }

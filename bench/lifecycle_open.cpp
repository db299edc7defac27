// open_project_cmd, the whole command as the interface calls it, on the project (default: the
// generated 2,000-document project): the per-machine cache, the project store's open (the binder
// scan, the layout merge, the index reconciliation or rebuild), the per-project states and the
// folder watcher's start. Each run is a newly built application (as velmora-invoke builds it;
// not timed) calling the command through the dispatcher, timed until its reply.
// - first open: an empty application-data folder, so the index is built; target under 2.5 s;
// - reopen: the index the previous open left current; target under 300 ms;
// both on a cold page cache: before each run the project's and the cache's files are pushed out
// of it (as root with VELMORA_BENCH_DROP_CACHES=1: every kernel cache dropped, which also slows
// everything else on the machine). The reopen with the files cached is shown beside.
// An open may write the project's own bookkeeping (the layout it repairs): the layout file is put
// back before each first open, so each starts from the same files.
// Usage: bench_lifecycle_open [project folder, e.g. made by velmora-corpus]
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "run_on_project.hpp"
#include "velmora/app/build_app.hpp"
#include "velmora/app/commands/register_all.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/app/dispatcher.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::bench_support;

app::AppHandle new_app(const fs::path& data_dir) {
  app::AppOptions options;
  options.folders = app::AppFolders([data_dir](std::string_view name) -> std::optional<std::string> {
    if (name == "VELMORA_DATA_DIR") return data_dir.string();
    return std::nullopt;
  });
  options.file_viewer = "true";
  auto handle = app::build_app(std::move(options), app::register_all_commands);
  app::configure_services(handle);
  return handle;
}

struct Opened {
  double seconds = 0;
  bool ok = false;
  std::string reply;
};

Opened open_in(const app::AppHandle& handle, const fs::path& root) {
  auto promise = std::make_shared<std::promise<app::Reply>>();
  auto future = promise->get_future();
  app::Call call{"open_project_cmd", app::Payload::json(app::Json{{"path", root.string()}}), "main",
                 [promise](app::Reply r) { promise->set_value(std::move(r)); }};
  const auto start = Clock::now();
  if (!app::invoke_handler(handle, std::move(call))) return {};
  app::Reply reply = future.get();
  Opened out;
  out.seconds = seconds_since(start);
  out.ok = reply.ok;
  out.reply = reply.value.dump();
  return out;
}

int run(const fs::path& root, const fs::path& scratch) {
  const bool drop_all = [] {
    const char* v = std::getenv("VELMORA_BENCH_DROP_CACHES");
    return v != nullptr && std::string_view(v) == "1";
  }();
  const fs::path layout = project_manager::layout_path(root);
  auto layout_bytes = util_io::read_file_bytes(layout);
  if (!layout_bytes) {
    fmt::print(stderr, "{}: {}\n", layout.string(), layout_bytes.error().message());
    return 1;
  }

  std::string how;
  std::vector<double> resident;
  const auto cold_open = [&](const fs::path& data_dir) -> std::optional<double> {
    auto handle = new_app(data_dir);
    how = evict_from_page_cache({root, data_dir}, drop_all);
    resident.push_back(resident_share({root, data_dir}));
    const Opened opened = open_in(handle, root);
    handle->runtime().join();
    if (!opened.ok) {
      fmt::print(stderr, "open_project_cmd: {}\n", opened.reply);
      return std::nullopt;
    }
    return opened.seconds;
  };

  constexpr int kFirstRuns = 3, kReopenRuns = 7;
  std::vector<double> first, reopen, warm;
  fs::path data_dir;
  for (int i = 0; i < kFirstRuns; ++i) {
    data_dir = scratch / fmt::format("data-{}", i);
    if (!util_io::write_atomic(layout, *layout_bytes)) return 1;
    auto seconds = cold_open(data_dir);
    if (!seconds) return 1;
    first.push_back(*seconds);
  }
  for (int i = 0; i < kReopenRuns; ++i) {
    auto seconds = cold_open(data_dir);
    if (!seconds) return 1;
    reopen.push_back(*seconds);
  }
  for (int i = 0; i < kReopenRuns; ++i) {
    auto handle = new_app(data_dir);
    const Opened opened = open_in(handle, root);
    handle->runtime().join();
    if (!opened.ok) return 1;
    warm.push_back(opened.seconds);
  }

  fmt::print("page cache before each cold run: {}; at most {:.1f}% of the files' pages still cached\n", how,
             *std::max_element(resident.begin(), resident.end()) * 100);
  report("open_project_cmd first open (index built), cold", median(first) * 1e3, "ms", Target{2500},
         fmt::format("median of {}, worst {:.1f} ms", first.size(), *std::max_element(first.begin(), first.end()) * 1e3));
  report("open_project_cmd reopen (index current), cold", median(reopen) * 1e3, "ms", Target{300},
         fmt::format("median of {}, worst {:.1f} ms", reopen.size(), *std::max_element(reopen.begin(), reopen.end()) * 1e3));
  report("open_project_cmd reopen (index current), files cached", median(warm) * 1e3, "ms", std::nullopt,
         fmt::format("median of {}", warm.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_corpus::run_on_project(argc, argv, "open", run); }

// Snapshots on the save road and in the comparison view.
// - A save that starts an automatic snapshot against one that does not: the same 3,000-word
//   scene saved at the editor's autosave cadence, the two kinds interleaved (a fake clock moves
//   600 s before each triggering save). The snapshot runs on a blocking pool; the reply must
//   not wait for it. Target: ratio of the medians at most 1.05.
// - The word diff of two 10,000-word versions with 1% of the words changed. Target: median
//   under 50 ms. The same of two 30,000-word versions rewritten throughout: under 500 ms.
// Works in a scratch folder of its own; a project folder given by bench/run is not touched.
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/snapshot_ops.hpp"
#include "velmora/command-api/no_remote_cloud_sync.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/snapshot-service/snapshot.hpp"
#include "velmora/snapshot-service/text_diff.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using bench_support::Clock;
using bench_support::median;
using bench_support::ms_since;
using bench_support::report;
using bench_support::Target;

class NullEmitter final : public command_api::EventEmitter {
 public:
  void emit_app_event(std::string_view, util_io::json::Value) override {}
};

class SteppedClock final : public command_api::MonotonicClock {
 public:
  Clock::time_point now() const override { return now_; }
  void advance(std::chrono::seconds by) { now_ += by; }

 private:
  Clock::time_point now_{std::chrono::hours(1000)};
};

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {"the",   "grey",  "harbour", "lamp",  "rope", "salt", "she",
                                                 "waited", "until", "morning", "boats", "came", "home", "slowly"};
  return words;
}

std::string words_text(std::size_t count, std::mt19937& rng, std::vector<std::string>* out = nullptr) {
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary().size() - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& w = vocabulary()[pick(rng)];
    if (out) out->push_back(w);
    text += w;
    text += (i % 12 == 11) ? "\n" : " ";
  }
  return text;
}

int save_series(const fs::path& base) {
  const fs::path root = base / "Novel.velmora";
  const fs::path cache = base / "cache";
  fs::create_directories(root);
  fs::create_directories(cache);

  command_api::BinderState binder;
  command_api::SearchState search;
  command_api::SnapshotState snapshot;
  command_api::HashRegistryState registry;
  constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  {
    command_api::OpenBinder open;
    open.root = root;
    open.name = "Novel";
    binder_model::BinderNode node;
    node.ulid = kId;
    node.title = "Scene";
    (void)binder_model::insert_node(open, node);
    *binder.project.lock_ignoring_poison() = std::move(open);
  }
  auto db = db_index::open_index(cache / "index.sqlite");
  if (!db) return 1;
  search.lock_index_ignoring_poison()->emplace(std::move(*db));

  boost::asio::thread_pool blocking(2);
  auto clock = std::make_shared<SteppedClock>();
  command_api::CoreServices services;
  services.events = std::make_shared<NullEmitter>();
  services.cloud_sync = command_api::no_remote_cloud_sync_service();
  services.clock = clock;
  services.cache_dir = [&](const fs::path&) { return std::optional<fs::path>(cache); };
  services.snapshots = command_api::store_snapshot_service(
      [&blocking](std::function<void()> task) { boost::asio::post(blocking, std::move(task)); });

  std::mt19937 rng(7);
  std::vector<std::string> words;
  const std::string scene = words_text(3000, rng, &words);
  command_api::MetaArgs meta;
  meta.id = kId;
  meta.title = "Scene";
  std::string hash;
  int variant = 0;
  const auto save = [&]() -> std::optional<double> {
    std::string body = scene + fmt::format("Draft {}.\n", ++variant);
    command_api::WriteDocumentArgs args{"Scene.md", meta, std::move(body), hash};
    const auto start = Clock::now();
    auto written = command_api::apply_document_write(services, registry, binder, search, snapshot, args);
    const double ms = ms_since(start);
    if (!written) {
      fmt::print(stderr, "save {}: {}\n", variant, written.error().message);
      return std::nullopt;
    }
    hash = *written;
    return ms;
  };
  if (!save()) return 1;  // the first save creates the file and takes the first snapshot

  constexpr int kPairs = 150;
  constexpr auto kAutosaveGap = std::chrono::milliseconds(25);
  std::vector<double> plain, triggering;
  for (int i = 0; i < kPairs; ++i) {
    std::this_thread::sleep_for(kAutosaveGap);
    auto a = save();
    std::this_thread::sleep_for(kAutosaveGap);
    clock->advance(std::chrono::seconds(600));
    auto b = save();
    if (!a || !b) return 1;
    plain.push_back(*a);
    triggering.push_back(*b);
  }
  blocking.join();
  const std::size_t kept = snapshot_service::list_node_snapshots(root, kId).size();
  report("save without an automatic snapshot", median(plain), "ms", std::nullopt, fmt::format("{} saves", plain.size()));
  report("save starting an automatic snapshot", median(triggering), "ms", std::nullopt,
         fmt::format("{} saves, {} snapshots kept after pruning", triggering.size(), kept));
  report("save starting an automatic snapshot / save without", median(triggering) / median(plain), "x",
         Target{1.05});
  return 0;
}

int diff_series() {
  std::mt19937 rng(11);
  std::vector<std::string> words;
  const std::string old_text = words_text(10000, rng, &words);
  // 1% of the words replaced, spread over the text.
  std::uniform_int_distribution<std::size_t> where(0, words.size() - 1);
  for (int i = 0; i < 100; ++i) words[where(rng)] = "changed";
  std::string new_text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    new_text += words[i];
    new_text += (i % 12 == 11) ? "\n" : " ";
  }
  // The median time of `count` diffs of the two texts, and the operations the diff holds.
  const auto timed = [](const std::string& a, const std::string& b, int count) {
    std::vector<double> runs;
    std::size_t ops = 0;
    for (int i = 0; i < count; ++i) {
      const auto start = Clock::now();
      ops = snapshot_service::diff_texts(a, b).ops.size();
      runs.push_back(ms_since(start));
    }
    return std::pair{median(runs), ops};
  };
  const auto [small, small_ops] = timed(old_text, new_text, 30);
  report("word diff of two 10,000-word versions, 1% changed", small, "ms", Target{50.0},
         fmt::format("{} operations", small_ops));

  // A long chapter rewritten throughout: the minimal script's cost grows with the square of the
  // distance between the versions.
  std::mt19937 rewrite_rng(12);
  const std::string long_old = words_text(30000, rng);
  const std::string long_new = words_text(30000, rewrite_rng);
  const auto [rewritten, rewritten_ops] = timed(long_old, long_new, 5);
  report("word diff of two 30,000-word versions, rewritten throughout", rewritten, "ms", Target{500.0},
         fmt::format("{} operations", rewritten_ops));
  return 0;
}

}  // namespace

int main() {
  bench_support::silence_logs();
  int saves = 0;
  {
    const bench_support::ScratchFolder scratch("snapshots");
    document_revision::init_installer_id(scratch.path() / "app-data");
    saves = save_series(scratch.path());
  }
  const int diffs = diff_series();
  return saves != 0 ? saves : diffs;
}

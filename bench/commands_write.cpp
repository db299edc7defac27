// The save road of one 3,000-word scene in the project (default: the generated project of about
// 2,000 documents), opened with its index and a running folder watcher. Each save changes one
// word; the scene's first text is put back at the end.
// - At the editor's autosave cadence (saves some milliseconds apart, so the index writer has
//   applied the previous save's rows): each save is followed by the floor, the same bytes
//   written bare in the scene's folder (temporary file, write, fsync, rename, folder fsync).
//   Target: the median save below 1.5x the median floor.
// - Back to back, as a stream of agent edits, each save followed by the floor without a pause:
//   the same ratio while the index writer is busy, and how long the index then takes to catch
//   up after the last save (reported, no target).
// - Reading the scene back with its metadata: target median under 1 ms.
// Usage: bench_commands_write [project folder, e.g. made by velmora-corpus]
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "run_on_project.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/project_open.hpp"
#include "velmora/command-api/snapshot_ops.hpp"
#include "velmora/command-api/no_remote_cloud_sync.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::bench_support;

class NullEmitter : public command_api::EventEmitter {
 public:
  void emit_app_event(std::string_view, util_io::json::Value) override {}
};

bool bare_write(const fs::path& target, const std::string& bytes) {
  const fs::path temp = target.parent_path() / (".~floor." + target.filename().string());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  ok = ::fsync(dir) == 0 && ok;
  ::close(dir);
  return ok;
}

std::string scene_body(const std::string& source, std::size_t words, int variant) {
  std::string body;
  std::size_t count = 0;
  while (count < words) {
    for (std::size_t i = 0; i < source.size() && count < words; ++i) {
      body.push_back(source[i]);
      if (source[i] == ' ') ++count;
    }
    body += "\n\n";
  }
  body += fmt::format("Draft {}.\n", variant);
  return body;
}

void collect_documents(const std::vector<project_model::ProjectNode>& nodes, std::vector<std::string>& out) {
  for (const auto& node : nodes) {
    if (node.kind == project_model::NodeKind::document) out.push_back(node.path);
    collect_documents(node.children, out);
  }
}

int run(const fs::path& root, const fs::path& scratch) {
  document_revision::init_installer_id(scratch / "app-data");
  const fs::path cache = scratch / "cache";
  fs::create_directories(cache);
  auto layout = project_model::load_layout(root);
  if (!layout) return 1;
  std::vector<std::string> documents;
  collect_documents(layout->nodes, documents);
  if (documents.empty()) return 1;
  auto opened = project_manager::open_project(root, cache);
  if (!opened) {
    fmt::print(stderr, "open: {}\n", opened.error().message());
    return 1;
  }

  command_api::BinderState binder;
  command_api::SearchState search;
  command_api::SnapshotState snapshot;
  command_api::SpellcheckState spellcheck;
  command_api::HashRegistryState registry;
  command_api::BackupState backup;
  command_api::WatcherState watcher;
  command_api::CoreServices services;
  services.events = std::make_shared<NullEmitter>();
  services.snapshots = command_api::store_snapshot_service({});  // no automatic snapshots here
  services.cloud_sync = command_api::no_remote_cloud_sync_service();
  services.cache_dir = [&](const fs::path&) { return std::optional<fs::path>(cache); };
  command_api::open_project_folder(services, {binder, search, snapshot, spellcheck, registry, backup, watcher},
                                   std::move(*opened), cache);

  const std::string rel = documents[documents.size() / 2];
  const fs::path scene = root / rel;
  auto original = document_io::read_document(scene);
  auto original_bytes = util_io::read_file_bytes(scene);
  if (!original || !original_bytes) return 1;
  command_api::MetaArgs meta;
  meta.id = original->meta.id;
  meta.title = original->meta.title;
  meta.synopsis = original->meta.synopsis;
  meta.status = original->meta.status;
  meta.label = original->meta.label;

  constexpr int kSaves = 300;
  // Far longer than the index writer needs for one save's rows (about 1.5 ms for this scene).
  constexpr auto kAutosaveGap = std::chrono::milliseconds(10);
  const fs::path floor_file = scene.parent_path() / ".floor.md";  // hidden: the watcher ignores it
  std::string hash = original->content_hash;
  int variant = 0;
  std::size_t bytes = 0;
  const auto save = [&]() -> std::optional<double> {
    command_api::WriteDocumentArgs args{rel, meta, scene_body(original->body, 3000, ++variant), hash};
    const auto start = Clock::now();
    auto written = command_api::apply_document_write(services, registry, binder, search, snapshot, args);
    const double ms = ms_since(start);
    if (!written) {
      fmt::print(stderr, "save {}: {}\n", variant, written.error().message);
      return std::nullopt;
    }
    hash = *written;
    bytes = args.body.size();
    return ms;
  };
  // The first save also rewrites the row and the file's vector.
  if (!save()) return 1;

  std::vector<double> saves, floors;
  for (int i = 0; i < kSaves; ++i) {
    std::this_thread::sleep_for(kAutosaveGap);
    auto ms = save();
    if (!ms) return 1;
    saves.push_back(*ms);
    const std::string text = document_io::serialize_document(original->meta, scene_body(original->body, 3000, variant));
    std::this_thread::sleep_for(kAutosaveGap);
    const auto start = Clock::now();
    if (!bare_write(floor_file, text)) return 1;
    floors.push_back(ms_since(start));
  }

  std::vector<double> burst, burst_floors;
  for (int i = 0; i < kSaves; ++i) {
    auto ms = save();
    if (!ms) return 1;
    burst.push_back(*ms);
    const std::string text = document_io::serialize_document(original->meta, scene_body(original->body, 3000, variant));
    const auto start = Clock::now();
    if (!bare_write(floor_file, text)) return 1;
    burst_floors.push_back(ms_since(start));
  }
  const auto catch_up_start = Clock::now();
  (void)search.lock_index();
  const double catch_up = ms_since(catch_up_start);

  std::vector<double> reads;
  for (int i = 0; i < kSaves; ++i) {
    const auto start = Clock::now();
    auto reply = command_api::read_document_with_meta(rel, binder);
    reads.push_back(ms_since(start));
    if (!reply) return 1;
  }

  const double save_median = median(saves);
  const double floor_median = median(floors);
  fmt::print("scene {} ({} body bytes)\n", rel, bytes);
  report("write_document_cmd at autosave cadence", save_median, "ms", std::nullopt,
         fmt::format("{} saves, p99 {:.3f} ms", saves.size(), percentile(saves, 0.99)));
  report("floor: write + fsync + rename + folder fsync", floor_median, "ms", std::nullopt,
         fmt::format("p99 {:.3f} ms", percentile(floors, 0.99)));
  report("write_document_cmd / floor at autosave cadence", save_median / floor_median, "x", Target{1.5},
         fmt::format("of p99: {:.2f}x", percentile(saves, 0.99) / percentile(floors, 0.99)));
  report("write_document_cmd / floor back to back", median(burst) / median(burst_floors), "x", Target{1.5},
         fmt::format("save median {:.3f} ms, p99 {:.3f} ms; index caught up {:.3f} ms after the last", median(burst),
                     percentile(burst, 0.99), catch_up));
  report("read_document_cmd", median(reads), "ms", Target{1.0},
         fmt::format("{} reads, p99 {:.3f} ms", reads.size(), percentile(reads, 0.99)));

  { auto w = watcher.watcher.lock_ignoring_poison(); w->reset(); }
  fs::remove(floor_file);
  if (!util_io::write_atomic(scene, *original_bytes)) {
    fmt::print(stderr, "could not put back {}\n", scene.string());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench_corpus::run_on_project(argc, argv, "commands", run); }

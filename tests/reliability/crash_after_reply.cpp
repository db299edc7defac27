// Crash after the reply: a save answers before its index rows are written (they wait in the
// index writer's queue), so a process killed right after the answer can leave the index with
// the old row and body. The next open must find the document by its new words, and no longer by
// its old ones. Each round saves a large body (its full-text rows take a while to write), kills
// velmora-invoke as soon as the answer arrives, looks into the index left behind (to count the
// rounds whose rows really were still queued) and reopens.
// Usage: crash_after_reply --invoke PATH [--rounds N] [--seconds S] [--seed X] [--keep]
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "harness_support.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/db-index/search_hits.hpp"

namespace velmora::reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The words of a body's first line ("Save <n> of <ulid>."), which no other save of it holds.
std::string save_query(std::uint64_t save, const std::string& ulid) { return fmt::format("{} {}", save, ulid); }

// Whether any index under the application-data folder holds the save's words.
bool index_on_disk_has(const fs::path& data_dir, const std::string& query) {
  std::error_code ec;
  for (fs::directory_iterator it(data_dir / "projects", ec), end; !ec && it != end; it.increment(ec)) {
    auto db = db_index::open_index(it->path() / "index.sqlite");
    if (!db) continue;
    std::string match;
    for (std::string_view word : {query.substr(0, query.find(' ')), query.substr(query.find(' ') + 1)}) {
      if (!match.empty()) match += ' ';
      match += fmt::format("\"{}\"", word);
    }
    auto hits = db_index::collect_search_hits(
        *db, "SELECT f.ulid, f.title, '', '', 0.0 FROM doc_fts f WHERE doc_fts MATCH ?1", {match});
    if (hits && !hits->empty()) return true;
  }
  return false;
}

std::vector<std::string> hits_of(InvokeChild& child, const std::string& query, std::vector<std::string>& faults) {
  std::vector<std::string> ulids;
  auto found = child.call("search_documents", {{"query", query}, {"filters", nullptr}});
  if (!found || !found->ok || !found->value.is_array()) {
    faults.push_back("search failed: " + reply_text(found));
    return ulids;
  }
  for (const auto& hit : found->value) ulids.push_back(hit.value("ulid", ""));
  return ulids;
}

int run(const Options& options) {
  Scratch scratch("velmora-crash-reply", options.keep);
  const fs::path root = scratch.path() / "Reply Test.velmora";
  const fs::path data = scratch.path() / "data";
  std::mt19937_64 rng(options.seed);
  std::vector<std::string> faults;
  DocumentModel doc;
  {
    InvokeChild child(options.invoke, data);
    auto created = child.call("create_project_cmd", {{"path", root.string()}, {"name", "Reply Test"}, {"language", nullptr}});
    auto node = created && created->ok
                    ? child.call("create_node", {{"args", {{"kind", "document"}, {"title", "Chapter"}, {"parent_ulid", nullptr}}}})
                    : std::nullopt;
    if (!node || !node->ok) {
      std::printf("crash-after-reply: cannot set the project up: %s\n", reply_text(node ? node : created).c_str());
      return 2;
    }
    doc.ulid = node->value.value("ulid", "");
    doc.title = node->value.value("title", "");
    doc.path = node->value.value("disk_path", "");
    auto saved = child.call("write_document_cmd", write_args(doc, make_body(doc.ulid, 0, 2000, rng), ""));
    if (!saved || !saved->ok) {
      std::printf("crash-after-reply: first save failed: %s\n", reply_text(saved).c_str());
      return 2;
    }
    child.finish();
  }

  int rounds = 0, queued_at_kill = 0;
  const auto start = Clock::now();
  for (std::uint64_t save = 1; rounds < options.rounds && Clock::now() - start < std::chrono::seconds(options.seconds);
       ++save) {
    {
      InvokeChild child(options.invoke, data);
      auto opened = child.call("open_project_cmd", {{"path", root.string()}});
      if (!opened || !opened->ok) {
        faults.push_back("open failed: " + reply_text(opened));
        break;
      }
      const std::size_t size = std::uniform_int_distribution<std::size_t>(2 << 20, 4 << 20)(rng);
      auto saved = child.call("write_document_cmd", write_args(doc, make_body(doc.ulid, save, size, rng), ""));
      child.kill_now();
      if (!saved || !saved->ok) {
        faults.push_back(fmt::format("save {} failed: {}", save, reply_text(saved)));
        break;
      }
    }
    ++rounds;
    if (!index_on_disk_has(data, save_query(save, doc.ulid))) ++queued_at_kill;

    InvokeChild child(options.invoke, data);
    auto opened = child.call("open_project_cmd", {{"path", root.string()}});
    if (!opened || !opened->ok) {
      faults.push_back("reopen failed: " + reply_text(opened));
      break;
    }
    if (hits_of(child, save_query(save, doc.ulid), faults) != std::vector<std::string>{doc.ulid}) {
      faults.push_back(fmt::format("round {}: after reopening, search does not find the answered save {}", rounds, save));
    }
    if (!hits_of(child, save_query(save - 1, doc.ulid), faults).empty()) {
      faults.push_back(fmt::format("round {}: after reopening, search still finds the replaced save {}", rounds, save - 1));
    }
    child.finish();
  }

  std::printf("crash-after-reply: seed %llu, %d kills right after an answered save, %d with its index rows still "
              "queued, %zu faults\n",
              static_cast<unsigned long long>(options.seed), rounds, queued_at_kill, faults.size());
  for (const auto& f : faults) std::printf("FAULT: %s\n", f.c_str());
  return faults.empty() && rounds > 0 ? 0 : 1;
}

}  // namespace
}  // namespace velmora::reliability

int main(int argc, char** argv) {
  try {
    const auto options = velmora::reliability::parse_options(argc, argv);
    velmora::reliability::quiet_library_logging();
    return velmora::reliability::run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash_after_reply: %s\n", e.what());
    return 2;
  }
}

/*
 * Compares what a project folder holds on disk with what the model says was acknowledged, and
 * gathers each mismatch as a text fault instead of stopping at the first. One walk of the tree
 * sorts files by name and groups the readable documents by the id in their metadata; the model's
 * documents are then looked up in that grouping, so a moved or renamed file still matches.
 * Canvases and comments get their own passes, and the index rebuild comes last. Leftover temporary
 * files and torn canvases are only counted.
 */
#include "project_check.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

#include "velmora/command-api/comments.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"

namespace velmora::reliability {

namespace fs = std::filesystem;
namespace pm = project_manager;

namespace {

// Gives nullopt when the file cannot be opened and an empty string when it is empty. Binary mode
// keeps line endings as stored.
std::optional<std::string> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FoundDocument {
  fs::path path;
  document_io::Document doc;
};

}  // namespace

// The directory at scratch is deleted with its contents, so pass one that holds nothing else. If
// the root cannot be opened, the walk finds nothing and each document in the model is reported
// lost.
CheckReport check_project_folder(const ProjectModel& model, const fs::path& scratch) {
  CheckReport report;
  auto fault = [&](std::string text) { report.faults.push_back(std::move(text)); };

  if (auto layout = project_model::load_layout(model.root); !layout)
    fault(fmt::format("project.json unreadable: {}", layout.error().message()));
  if (auto settings = project_model::load_settings(model.root); !settings)
    fault(fmt::format("settings.json unreadable: {}", settings.error().message()));

  std::map<std::string, std::vector<FoundDocument>> by_id;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(model.root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (it->is_directory() && name == std::string(pm::data_dir_name)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    // This test must come before the suffix tests: a leftover such as ".~a.md" would otherwise be
    // read as a document and could raise a fault.
    if (name.starts_with(".~")) {
      ++report.temp_leftovers;
      continue;
    }
    const auto rel = fs::relative(p, model.root).generic_string();
    if (name == pm::folder_meta_file_name) {
      const auto text = slurp(p);
      if (!text || !project_model::parse_folder_meta(*text)) fault(fmt::format("{} unreadable", rel));
    } else if (name.starts_with(pm::project_id_marker_prefix)) {
      if (fs::file_size(p, ec) != 0) fault(fmt::format("id marker {} is not empty", rel));
    } else if (name.ends_with(pm::canvas_file_suffix)) {
      const auto text = slurp(p);
      // With exceptions off, bad JSON yields a discarded value. An unopened file becomes empty
      // text, which is discarded too.
      const auto json = nlohmann::json::parse(text.value_or(""), nullptr, false);
      const bool whole = !json.is_discarded() && json.is_object() && json.contains("header");
      // Only a count, because a torn canvas cannot reliably tell its id; the pass over
      // acknowledged canvases decides whether one is a fault.
      if (!whole) ++report.torn_new_canvases;
    } else if (name.ends_with(".md")) {
      auto doc = document_io::read_document(p);
      if (!doc) {
        fault(fmt::format("{} does not read: {}", rel, doc.error().message()));
        continue;
      }
      // Without an id the file cannot be matched, so a document in the model may also be reported
      // lost below.
      if (doc->meta.id.empty()) {
        fault(fmt::format("{} has no id (empty or torn)", rel));
        continue;
      }
      by_id[doc->meta.id].push_back({p, std::move(*doc)});
    }
  }

  // Runs from model to disk, so a document on disk that the model does not know raises no fault.
  for (const auto& [ulid, m] : model.documents) {
    ++report.documents_checked;
    const auto found = by_id.find(ulid);
    if (found == by_id.end()) {
      fault(fmt::format("document {} ({}) is lost", ulid, m.title));
      continue;
    }
    if (found->second.size() > 1) fault(fmt::format("document {} is on disk {} times", ulid, found->second.size()));
    const auto& body = found->second.front().doc.body;
    // The acknowledged body is tried first, so a save in flight with identical text is not counted
    // as new. With "a" acknowledged and "ab" pending, "a" passes, "ab" passes and adds to
    // documents_new, and "" is a fault.
    if (body == m.acked_body) continue;
    if (m.pending_body && body == *m.pending_body) {
      ++report.documents_new;
      continue;
    }
    fault(fmt::format("document {} at {} holds neither its saved body ({} bytes) nor the one in flight "
                      "({} bytes): {} bytes",
                      ulid, found->second.front().path.string(), m.acked_body.size(),
                      m.pending_body ? m.pending_body->size() : 0, body.size()));
  }

  // Acknowledged canvases must be whole: their in-place write finished before the answer.
  for (const auto& ulid : model.acked_canvases) {
    bool whole = false;
    // Walks the tree again for each id and matches on the header's canvasId, not the file name.
    for (auto it = fs::recursive_directory_iterator(model.root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->path().filename().string().ends_with(pm::canvas_file_suffix)) continue;
      const auto json = nlohmann::json::parse(slurp(it->path()).value_or(""), nullptr, false);
      if (!json.is_discarded() && json.is_object() && json.contains("header") && json["header"].is_object() &&
          json["header"].value("canvasId", "") == ulid)
        whole = true;
    }
    if (!whole) fault(fmt::format("acknowledged canvas {} is not whole", ulid));
  }

  // If the directory cannot be opened, the loop ends at once without a fault.
  for (auto it = fs::directory_iterator(pm::comments_dir(model.root), ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".~")) {
      ++report.temp_leftovers;
      continue;
    }
    ++report.comment_stores;
    if (!command_api::parse_comment_store(slurp(it->path()).value_or("")))
      fault(fmt::format("comment store {} is torn", name));
  }
  for (const auto& [node, ids] : model.comments) {
    auto store = command_api::load_comment_store(model.root, node);
    if (!store) {
      fault(fmt::format("comments of {} do not load", node));
      continue;
    }
    // Checks one way only: extra comments in the store are accepted.
    for (const auto& id : ids) {
      bool present = false;
      for (const auto& c : store->comments) present = present || c.id == id;
      if (!present) fault(fmt::format("acknowledged comment {} on {} is lost", id, node));
    }
  }

  // Clearing first makes the rebuild start from an empty database, so rows from an earlier check
  // cannot hide a failure.
  fs::remove_all(scratch, ec);
  fs::create_directories(scratch, ec);
  auto db = db_index::open_index(scratch / "index.sqlite");
  if (!db) {
    fault(fmt::format("scratch index does not open: {}", db.error().message()));
  } else if (auto rebuilt = pm::rebuild_index(*db, model.root); !rebuilt) {
    fault(fmt::format("index does not rebuild: {}", rebuilt.error().message()));
  }
  return report;
}

}  // namespace velmora::reliability

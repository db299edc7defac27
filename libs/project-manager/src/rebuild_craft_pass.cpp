/*
 * Rebuilds the craft rows of the index from the Markdown files under the bible path.
 * read_bible_documents reads and parses the files in parallel, and index_craft_rows then walks the
 * results on one thread and writes links, beats and scaffold markers to the database.
 */
#include <map>
#include <optional>
#include <utility>

#include "file_workers.hpp"
#include "index_file_scan.hpp"
#include "rebuild_internal.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/db-index/craft.hpp"
#include "velmora/db-index/relationships.hpp"
#include "velmora/document-io/story_keys.hpp"
#include "velmora/project-manager/craft_keys.hpp"
#include "velmora/util-io/parallel_for.hpp"

namespace velmora::project_manager::detail {

bool is_bible_document_path(std::string_view disk_path, const std::filesystem::path& file) {
  return file.extension() == ".md" && is_bible_path(disk_path);
}

std::vector<BibleDocument> read_bible_documents(const std::filesystem::path& root,
                                                const std::vector<std::filesystem::path>& files) {
  // The pointers refer to elements of `files`, which must stay unchanged until the reads are done.
  std::vector<std::pair<std::string, const std::filesystem::path*>> bible;
  for (const auto& file : files) {
    std::string disk_path = binder_model::normalize_rel_path(root, file);
    if (is_bible_document_path(disk_path, file)) bible.emplace_back(std::move(disk_path), &file);
  }
  // Reading and parsing touch nothing shared: on the shared pool, kept in the files' order.
  std::vector<std::optional<document_io::Document>> read(bible.size());
  util_io::parallel_for(bible.size(), file_workers(bible.size()), [&](std::size_t, std::size_t i) {
    // Each task writes only its own slot, so no lock is needed; a file that cannot be read leaves
    // its slot empty and is dropped below.
    if (auto document = document_io::read_document(*bible[i].second)) read[i] = std::move(*document);
  });
  std::vector<BibleDocument> documents;
  for (std::size_t i = 0; i < bible.size(); ++i) {
    if (read[i]) documents.push_back({std::move(bible[i].first), std::move(*read[i])});
  }
  return documents;
}

void index_craft_rows(db_index::IndexDb& db, const std::vector<BibleDocument>& documents) {
  // Links are owned by the scenes; a scene's list gathers every theme that names it.
  std::map<std::string, std::vector<db_index::CraftLink>> theme_links;
  for (const auto& [disk_path, document] : documents) {
    const auto& meta = document.meta;
    // The rows are keyed by document id, so a document without one has nothing to be stored under.
    if (meta.id.empty()) continue;
    const std::string type = entry_type_of(meta.extra);
    if (type == "theme") {
      for (auto& appearance : theme_appearances_of(meta.extra)) {
        auto& links = theme_links[appearance.scene_ulid];
        // A theme that names the same scene twice gives one link, with the meaning of the first
        // appearance.
        bool listed = false;
        for (const auto& link : links) listed = listed || link.target_id == meta.id;
        if (!listed) links.push_back({"theme", meta.id, std::move(appearance.meaning)});
      }
    } else if (type == "scene") {
      const auto beats = document_io::parse_front_matter_block(meta.extra);
      (void)db_index::replace_fulfills(db, meta.id, beats);
    }
    // Applies to documents of any type. When the marker asks for neither set nor remove, the
    // stored scaffold is left alone.
    const auto marker = scaffold_marker_of(meta.extra);
    if (marker.action == ScaffoldMarker::Action::set) {
      (void)db_index::set_craft_scaffold(db, meta.id, marker.scaffold);
    } else if (marker.action == ScaffoldMarker::Action::remove) {
      (void)db_index::set_craft_scaffold(db, meta.id, std::nullopt);
    }
  }
  // Waits until all documents are read, because each call hands over a scene's whole list: if
  // themes T1 and T2 both name scene S, S gets one call with two links.
  for (const auto& [scene, links] : theme_links) {
    (void)db_index::replace_craft_links(db, scene, links);
  }
}

}  // namespace velmora::project_manager::detail

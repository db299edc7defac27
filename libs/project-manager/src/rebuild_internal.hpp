// Story-bible documents as the rebuild's craft and relationship passes read them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "velmora/db-index/index_db.hpp"
#include "velmora/document-io/document.hpp"

namespace velmora::project_manager::detail {

struct BibleDocument {
  std::string disk_path;
  document_io::Document document;
};

// The story-bible documents among `files` that read and parse, in the order given.
std::vector<BibleDocument> read_bible_documents(const std::filesystem::path& root,
                                                const std::vector<std::filesystem::path>& files);

bool is_bible_document_path(std::string_view disk_path, const std::filesystem::path& file);

// Theme appearances, fulfilled beats and scaffolds of the given documents.
void index_craft_rows(db_index::IndexDb& db, const std::vector<BibleDocument>& documents);

// replace_relationships for each document with an id.
void derive_relationships_of(db_index::IndexDb& db, const std::vector<BibleDocument>& documents);

}  // namespace velmora::project_manager::detail

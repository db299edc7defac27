#include <string>
#include <utility>

#include "index_file_scan.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/project-manager/backfill.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager {

std::expected<std::size_t, db_index::DbError> backfill_missing_fts_bodies(
    db_index::IndexDb& db, const std::filesystem::path& root) {
  using Candidate = std::pair<std::string, std::string>;
  auto candidates = db_index::query_rows(
      db,
      // The join goes through the full-text table's own content table (c0 = ulid, c3 = body),
      // whose ulid column carries idx_doc_fts_ulid: joining doc_fts itself rescans every body
      // for every node, seconds on a large project. The rows selected are the same.
      "SELECT n.ulid, n.disk_path FROM node n LEFT JOIN doc_fts_content f ON f.c0 = n.ulid "
      "WHERE n.kind = 'document' AND n.disk_path NOT LIKE 'Trash/%' AND (f.c0 IS NULL OR "
      "f.c3 = '')",
      {}, [](const db_index::Row& row) -> std::expected<Candidate, db_index::DbError> {
        auto ulid = row.text(0);
        if (!ulid) return std::unexpected(ulid.error());
        auto path = row.text(1);
        if (!path) return std::unexpected(path.error());
        return Candidate{std::move(*ulid), std::move(*path)};
      });
  if (!candidates) return std::unexpected(std::move(candidates.error()));

  std::size_t repaired = 0;
  for (const auto& [ulid, disk_path] : *candidates) {
    auto bytes = util_io::read_file_bytes(node_path(root, disk_path));
    if (!bytes || !detail::is_valid_utf8(*bytes)) continue;
    const std::string_view body = body_after_front_matter(*bytes);
    if (util_io::trim_ascii(body).empty()) continue;
    if (auto done = db_index::update_fts_body(db, ulid, body); !done) {
      util_io::log_warn("project_manager::lifecycle", "backfill_missing_fts_bodies: {}: {}",
                        disk_path, done.error().message());
      continue;
    }
    ++repaired;
  }
  return repaired;
}

}  // namespace velmora::project_manager

/*
 * Builds the project manager's error value and turns it into text. Each factory sets `kind` and
 * the fields that belong to it, and message() uses `kind` to pick which of them to read, so a new
 * kind needs both a factory and a case there.
 */
#include "velmora/project-manager/project_error.hpp"

#include <fmt/format.h>

namespace velmora::project_manager {

ProjectError ProjectError::io(std::error_code ec) {
  return io_with_text(ec, fmt::format("I/O error: {}", ec.message()));
}

// Keeps the error code beside caller-chosen wording; message() returns that text unchanged,
// without adding a prefix.
ProjectError ProjectError::io_with_text(std::error_code ec, std::string text) {
  ProjectError e;
  e.kind = Kind::Io;
  e.io_error = ec;
  e.io_text = std::move(text);
  return e;
}

ProjectError ProjectError::layout_error(project_model::LayoutError error) {
  ProjectError e;
  e.kind = Kind::Layout;
  e.layout = std::move(error);
  return e;
}

ProjectError ProjectError::db_error(db_index::DbError error) {
  ProjectError e;
  e.kind = Kind::Db;
  e.db = std::move(error);
  return e;
}

ProjectError ProjectError::rebuild_error(RebuildError error) {
  ProjectError e;
  e.kind = Kind::Rebuild;
  e.rebuild = std::move(error);
  return e;
}

ProjectError ProjectError::already_exists(const std::filesystem::path& root) {
  ProjectError e;
  e.kind = Kind::AlreadyExists;
  e.path = root.string();
  return e;
}

std::string ProjectError::message() const {
  switch (kind) {
    case Kind::Io: return io_text;
    case Kind::Layout: return fmt::format("Layout error: {}", layout.message());
    case Kind::Db: return fmt::format("DB error: {}", db.message());
    case Kind::Rebuild: return fmt::format("Rebuild error: {}", rebuild.message());
    case Kind::AlreadyExists: return fmt::format("A project already exists in {}", path);
  }
  // Reached only if `kind` holds a value outside the cases above.
  return io_text;
}

}  // namespace velmora::project_manager

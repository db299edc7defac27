// ProjectError: the one error of creating and opening a project. A plain value; safe to copy
// between threads. Callers branch on `kind`, never on the message text.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "velmora/db-index/db_error.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/layout_error.hpp"

namespace velmora::project_manager {

struct ProjectError {
  enum class Kind { Io, Layout, Db, Rebuild, AlreadyExists };

  Kind kind = Kind::Io;
  std::error_code io_error;  // Io (empty when only a text is known)
  std::string io_text;       // Io: the whole display text
  project_model::LayoutError layout;        // Layout
  db_index::DbError db;      // Db
  RebuildError rebuild;      // Rebuild
  std::string path;          // AlreadyExists: the folder, as display text

  // "I/O error: {system message}"
  static ProjectError io(std::error_code ec);
  // An Io error shown exactly as `text` ("I/O error writing {}: {}" and the like).
  static ProjectError io_with_text(std::error_code ec, std::string text);
  static ProjectError layout_error(project_model::LayoutError e);
  static ProjectError db_error(db_index::DbError e);
  static ProjectError rebuild_error(RebuildError e);
  // Creating into a folder that already holds project.json or settings.json.
  static ProjectError already_exists(const std::filesystem::path& root);

  // "I/O error: {}", "Layout error: {}", "DB error: {}", "Rebuild error: {}",
  // "A project already exists in {}".
  std::string message() const;
};

}  // namespace velmora::project_manager

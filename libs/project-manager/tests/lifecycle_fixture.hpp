// Small project folders for the lifecycle tests: settings, documents with or without an id in
// their front matter, folders with metadata, and a layout written straight to project.json.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/project-model/folder_meta.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::project_manager::lifecycle_testing {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Builds both halves of a test project: real files and folders on disk, and layout trees in
// memory. The write helpers and the node helpers do not know of each other, so a test can make
// disk and layout agree or differ on purpose. Where both are used, the test must pass the same
// relative path and identifier to each side if they are to match. The describe functions turn a
// tree into one line of text for comparing.
inline std::string doc_text(std::string_view id, std::string_view title, std::string_view body) {
  return "---\nid: " + std::string(id) + "\ntitle: " + std::string(title) + "\n---\n" +
         std::string(body);
}

// The title comes from the file name, so "Act/One.md" is titled "One". An empty id still writes
// the "id:" line, only without a value.
inline void write_doc(const fs::path& root, std::string_view rel, std::string_view id,
                      std::string_view body = "Some words here.\n") {
  write_file(root / rel, doc_text(id, fs::path(std::string(rel)).stem().string(), body));
}

inline void write_folder(const fs::path& root, std::string_view rel, std::string_view id) {
  fs::create_directories(root / rel);
  // A failed ASSERT in a helper returns from the helper only; the calling test is marked as failed
  // but runs on.
  ASSERT_TRUE(project_model::save_folder_meta(root / rel, project_model::FolderMeta{std::string(id), std::string(rel), {}}));
}

inline void write_settings(const fs::path& root, std::string_view name = "Novel") {
  fs::create_directories(root);
  ASSERT_TRUE(project_model::save_settings(root, project_model::new_project_settings(name)));
}

inline project_model::ProjectNode node(project_model::NodeKind kind, std::string ulid, std::string path,
                        std::vector<project_model::ProjectNode> children = {}) {
  // The fields are filled by position, and the identifier comes before the kind here, unlike in
  // the parameter list.
  return project_model::ProjectNode{std::move(ulid), kind, std::move(path), std::move(children), {}};
}
inline project_model::ProjectNode doc_node(std::string ulid, std::string path) {
  return node(project_model::NodeKind::document, std::move(ulid), std::move(path));
}
inline project_model::ProjectNode folder_node(std::string ulid, std::string path,
                               std::vector<project_model::ProjectNode> children = {}) {
  return node(project_model::NodeKind::folder, std::move(ulid), std::move(path), std::move(children));
}

inline project_model::ProjectLayout layout_with(std::vector<project_model::ProjectNode> nodes) {
  project_model::ProjectLayout layout = project_model::default_layout();
  layout.nodes = std::move(nodes);
  return layout;
}

// "ulid:path" of every node in pre-order, children bracketed, for readable comparisons.
inline void describe_into(const std::vector<project_model::ProjectNode>& nodes, std::string& out) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) out += ' ';
    // Only the path is printed, so a test that cares about identifiers must check ulid separately.
    out += nodes[i].path;
    // A folder without children prints just like a document. A folder Act holding One.md, followed
    // by Two.md, gives "Act [Act/One.md] Two.md".
    if (!nodes[i].children.empty()) {
      out += " [";
      describe_into(nodes[i].children, out);
      out += ']';
    }
  }
}
inline std::string describe(const std::vector<project_model::ProjectNode>& nodes) {
  std::string out;
  describe_into(nodes, out);
  return out;
}

}  // namespace velmora::project_manager::lifecycle_testing

// A project folder with a snapshots folder, and helpers to lay down crafted manifests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/snapshot-service/manifest.hpp"
#include "velmora/snapshot-service/snapshot.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::snapshot_service::testing {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::write_file;

// Document id in the entries and front matter of most tests here; kOther serves where a second
// document must stay apart from it.
inline constexpr const char* kNode = "01HNODE0000000000000000000";
inline constexpr const char* kOther = "01HOTHER000000000000000000";

// Members initialise in the order they are declared: root needs dir, folder needs root and foreign
// needs own, so reordering them would read values not yet built.
struct SnapshotFixture {
  util_io::testing::TempDir dir;
  fs::path root = dir / "Novel.velmora";
  fs::path folder = snapshots_dir(root);
  std::string own = document_revision::installer_id();
  // Must differ from own, or the tests of foreign snapshots would touch own ones; the second value
  // covers an installation whose id is the first.
  std::string foreign = own == "ZZZZZZZZ" ? "YYYYYYYY" : "ZZZZZZZZ";

  SnapshotFixture() { fs::create_directories(folder); }

  // "<installation>-<26 chars>" with the ULID part ordered by `n`.
  static std::string id_of(const std::string& installation, int n) {
    // Padding with zeros to 26 characters makes byte order follow number order: 2 sorts below 10
    // because both are equally long. Pass no negative n, since its minus sign would end up behind
    // the zeros.
    std::string ulid = std::to_string(n);
    ulid.insert(0, 26 - ulid.size(), '0');
    return installation + "-" + ulid;
  }

  static SnapshotEntry entry(std::string id, std::string node, std::string taken_at, SnapshotKind kind) {
    SnapshotEntry e;
    e.id = std::move(id);
    e.node_ulid = std::move(node);
    e.taken_at = std::move(taken_at);
    e.kind = kind;
    // Hash and word count are fixed and not computed from the text lay_down writes, so they cannot
    // be checked against the file.
    e.content_hash = std::string(64, 'a');
    e.word_count = 2;
    e.file_path = snapshot_file_name(e.taken_at, e.id);
    return e;
  }

  // Writes each entry's file (its id as text) and the manifests they belong in.
  void lay_down(const std::vector<SnapshotEntry>& entries) {
    std::vector<SnapshotEntry> by_file_own, by_file_legacy;
    std::map<std::string, std::vector<SnapshotEntry>> by_installation;
    for (const SnapshotEntry& e : entries) {
      // An entry whose path is not a plain name gets no file but still reaches a manifest, which
      // lets tests plant such paths.
      if (is_plain_file_name(e.file_path)) write_file(folder / e.file_path, "text of " + e.id);
      if (!is_current_form_id(e.id)) {
        by_file_legacy.push_back(e);
      } else {
        by_installation[e.id.substr(0, 8)].push_back(e);
      }
    }
    // Written only when there are legacy entries, so an earlier manifest.json stays as it was
    // otherwise.
    if (!by_file_legacy.empty()) write_file(folder / "manifest.json", serialize_manifest(by_file_legacy));
    for (const auto& [installation, list] : by_installation) {
      write_file(folder / own_manifest_name(installation), serialize_manifest(list));
    }
  }

  std::vector<std::string> ids_of_node(std::string_view node) const {
    std::vector<std::string> ids;
    for (const SnapshotEntry& e : list_node_snapshots(root, node)) ids.push_back(e.id);
    return ids;
  }
};

}  // namespace velmora::snapshot_service::testing

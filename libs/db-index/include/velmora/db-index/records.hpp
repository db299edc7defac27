// Row shapes that the index operations write and return. Plain values; thread-safe to copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::db_index {

// The index row of one binder node, in the column order of every node query. `created_at`
// and `updated_at` are kept by the database and not read back.
struct NodeRecord {
  std::string ulid;
  std::string kind;  // document, folder, trash, canvas or image
  std::optional<std::string> parent_ulid;
  std::string disk_path;  // project-relative, "/"-separated
  std::string title;
  std::optional<std::string> synopsis;
  std::string content_hash;
  std::int64_t word_count = 0;
  std::optional<std::string> language;
  std::optional<std::string> label;
  std::optional<std::string> status;
  std::int64_t order_index = 0;
  std::optional<std::string> entry_type;
  std::string scope = "manuscript";  // "bible" under StoryBible/, else "manuscript"
  std::optional<std::string> section_type;

  bool operator==(const NodeRecord&) const = default;
};

struct StoryLinkRow {
  std::int64_t id = 0;
  std::string src_ulid;
  std::string target_ulid;
  std::optional<std::string> location;

  bool operator==(const StoryLinkRow&) const = default;
};

struct RelationshipRow {
  std::int64_t id = 0;
  std::string from_ulid;
  std::string to_ulid;
  std::string type;
  std::optional<std::string> forward_label;
  std::optional<std::string> reverse_label;

  bool operator==(const RelationshipRow&) const = default;
};

// One relationship to write from a given entry (replace_relationships).
struct NewRelationship {
  std::string to_ulid;
  std::string type;
  std::optional<std::string> forward_label;
  std::optional<std::string> reverse_label;

  bool operator==(const NewRelationship&) const = default;
};

// A scene in which a theme appears.
struct ThemeAppearanceRow {
  std::string source_ulid;  // the scene
  std::string title;        // the scene's title
  std::optional<std::string> meaning;

  bool operator==(const ThemeAppearanceRow&) const = default;
};

// One craft link to write from a scene (replace_craft_links).
struct CraftLink {
  std::string kind;       // "beat" or "theme"
  std::string target_id;  // a beat ULID or a theme node's ULID
  std::optional<std::string> meaning;  // the theme's meaning in the scene; none for beats

  bool operator==(const CraftLink&) const = default;
};

// A theme link of a scene as craft_links_of reads it.
struct ThemeLink {
  std::string target_id;
  std::optional<std::string> meaning;

  bool operator==(const ThemeLink&) const = default;
};

// The methodology that scaffolded an entry (set_craft_scaffold), and per family the one
// applied most recently (applied_methodologies).
struct CraftScaffold {
  std::string family;  // plot, character, scene, theme or worldbuilding
  std::string methodology_id;

  bool operator==(const CraftScaffold&) const = default;
};
using AppliedMethodology = CraftScaffold;

struct KeywordCount {
  std::string keyword;
  std::int64_t count = 0;

  bool operator==(const KeywordCount&) const = default;
};

struct SearchHit {
  std::string ulid;
  std::string title;
  std::string disk_path;
  std::string snippet;  // safe HTML: matched terms in <b>…</b>, everything else escaped
  double rank = 0.0;

  bool operator==(const SearchHit&) const = default;
};

}  // namespace velmora::db_index

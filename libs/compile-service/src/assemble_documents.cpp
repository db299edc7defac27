/*
 * Walks the binder depth-first and flattens it into headings, texts and breaks. One Assembler
 * serves one call: the scope picks the entry point, and items gather in items_ until that entry
 * point moves them out. The whole and folder scopes pass through walk, which drops skipped nodes,
 * and emit, which applies the format's layouts; the documents scope uses neither the layouts nor
 * the skip set. Nodes that cannot be found or read are logged and passed over.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "velmora/compile-service/assemble.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::compile_service {

namespace {

using project_model::NodeKind;
using project_model::ProjectNode;

// The slash in the prefix keeps a sibling such as "StoryBible2" from matching.
bool in_bible_folder(std::string_view path) {
  return path == "StoryBible" || path.starts_with("StoryBible/");
}

std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// project.json comes from other machines: a node's file is read only when its path, taken
// lexically, stays inside the project folder.
std::expected<document_io::Document, std::string> read_node_document(const std::filesystem::path& root,
                                                                     const ProjectNode& node) {
  const std::filesystem::path rel = std::filesystem::path(node.path).lexically_normal();
  // Normalising first exposes hidden climbs: "a/../../b.md" becomes "../b.md" and is refused,
  // while "a/../b.md" becomes "b.md" and passes. An empty path has no first component to
  // dereference.
  if (rel.has_root_path() || (!rel.empty() && *rel.begin() == "..")) {
    return std::unexpected(std::string("path is outside the project"));
  }
  auto doc = document_io::read_document(project_manager::node_path(root, node.path));
  if (!doc) return std::unexpected(doc.error().message());
  return std::move(*doc);
}

// Every node by ULID; the first met depth-first wins when a ULID is repeated.
void index_nodes(const std::vector<ProjectNode>& nodes,
                 std::unordered_map<std::string_view, const ProjectNode*>& out) {
  for (const ProjectNode& node : nodes) {
    // Keys are views and values pointers into the caller's tree, so the map holds only while that
    // tree stays unchanged.
    out.try_emplace(node.ulid, &node);
    index_nodes(node.children, out);
  }
}

class Assembler {
 public:
  Assembler(const std::filesystem::path& root, const AssembleOptions& options)
      : root_(root),
        options_(options),
        format_(options.format ? *options.format : plain_flow_format()),
        skipped_(options.excluded_ulids.begin(), options.excluded_ulids.end()) {
    // Keeps the walk from emitting front and back matter a second time at their place in the
    // binder.
    skipped_.insert(options.front_matter_ulids.begin(), options.front_matter_ulids.end());
    skipped_.insert(options.back_matter_ulids.begin(), options.back_matter_ulids.end());
  }

  std::vector<ManuscriptItem> whole(const std::vector<ProjectNode>& nodes) {
    const auto by_ulid = node_index(nodes);
    matter(options_.front_matter_ulids, by_ulid);
    for (const ProjectNode& node : nodes) {
      // Tested on top-level nodes only; front and back matter come from an index of the full tree,
      // so a StoryBible document listed there is still emitted.
      if (in_bible_folder(node.path)) continue;
      walk(node);
    }
    matter(options_.back_matter_ulids, by_ulid);
    return std::move(items_);
  }

  // Starts at the children: the chosen folder adds no heading of its own and is compiled even when
  // its own ULID is excluded.
  std::vector<ManuscriptItem> folder(const std::vector<ProjectNode>& nodes, std::string_view ulid) {
    const auto by_ulid = node_index(nodes);
    const auto it = by_ulid.find(ulid);
    if (it == by_ulid.end()) {
      util_io::log_warn(kCompileLogTarget, "compile(folder): ulid {} not found in tree", ulid);
      return {};
    }
    for (const ProjectNode& child : it->second->children) walk(child);
    return std::move(items_);
  }

  // Keeps the requested order, and a ULID listed twice gives its text twice. Excluded statuses
  // still apply, but excluded ULIDs do not, and an empty body still adds a TextItem.
  std::vector<ManuscriptItem> documents(const std::vector<ProjectNode>& nodes,
                                        const std::vector<std::string>& ulids) {
    const auto by_ulid = node_index(nodes);
    for (const std::string& ulid : ulids) {
      const auto it = by_ulid.find(ulid);
      if (it == by_ulid.end()) {
        util_io::log_warn(kCompileLogTarget, "compile(documents): ulid {} not found in tree", ulid);
        continue;
      }
      const ProjectNode& node = *it->second;
      if (node.kind != NodeKind::document) continue;
      auto doc = read_node_document(root_, node);
      if (!doc) {
        util_io::log_warn(kCompileLogTarget, "compile(documents): could not read {}: {}", node.path, doc.error());
        continue;
      }
      if (status_excluded(doc->meta)) continue;
      items_.push_back(TextItem{manuscript_body(doc->body)});
    }
    return std::move(items_);
  }

 private:
  static std::unordered_map<std::string_view, const ProjectNode*> node_index(
      const std::vector<ProjectNode>& nodes) {
    std::unordered_map<std::string_view, const ProjectNode*> by_ulid;
    index_nodes(nodes, by_ulid);
    return by_ulid;
  }

  // A document without a status is never excluded.
  bool status_excluded(const document_io::DocumentMeta& meta) const {
    return meta.status && contains(options_.excluded_statuses, *meta.status);
  }

  // Calls emit because walk would drop these ULIDs, which are all in skipped_. Children of a
  // listed folder do go through walk, so a child that is itself listed or excluded is left out
  // there.
  void matter(const std::vector<std::string>& ulids,
              const std::unordered_map<std::string_view, const ProjectNode*>& by_ulid) {
    for (const std::string& ulid : ulids) {
      const auto it = by_ulid.find(ulid);
      if (it == by_ulid.end()) {
        util_io::log_warn(kCompileLogTarget, "compile: ulid {} not found in tree", ulid);
        continue;
      }
      if (it->second->kind == NodeKind::document || it->second->kind == NodeKind::folder) emit(*it->second);
    }
  }

  // Skipping a folder drops its whole subtree, as emit is what visits its children.
  void walk(const ProjectNode& node) {
    if (!skipped_.contains(node.ulid)) emit(node);
  }

  // The node's items whether or not it is skipped by the walk (front and back matter are).
  void emit(const ProjectNode& node) {
    switch (node.kind) {
      case NodeKind::document:
        document(node);
        break;
      case NodeKind::folder: {
        const SectionLayout& layout = format_.layout_for(true, node.section_type);
        // The heading is added even if no child yields anything. A folder without a title adds no
        // break either.
        if (layout.include_title) {
          section_break(layout);
          items_.push_back(HeadingItem{std::string(last_component(node.path)), layout.title_level});
        }
        for (const ProjectNode& child : node.children) walk(child);
        break;
      }
      case NodeKind::canvas:
      case NodeKind::image:
        break;
    }
  }

  void document(const ProjectNode& node) {
    auto doc = read_node_document(root_, node);
    if (!doc) {
      util_io::log_warn(kCompileLogTarget, "compile: could not read document {}: {}", node.path, doc.error());
      return;
    }
    if (status_excluded(doc->meta)) return;
    const SectionLayout& layout = format_.layout_for(false, node.section_type);
    std::string body = layout.include_body ? manuscript_body(doc->body) : std::string();
    const bool has_body = layout.include_body && !body.empty();
    // Decided before the break is placed, so a document with no title and an empty body leaves no
    // stray separator between its neighbours.
    if (!layout.include_title && !has_body) return;
    section_break(layout);
    if (layout.include_title) items_.push_back(HeadingItem{doc->meta.title, layout.title_level});
    if (has_body) {
      // Reached only with a non-empty body, so prefix and suffix never stand alone: "[", "Rain"
      // and "]" give "[Rain]".
      if (!layout.body_prefix.empty() || !layout.body_suffix.empty()) {
        body = layout.body_prefix + body + layout.body_suffix;
      }
      items_.push_back(TextItem{std::move(body)});
    }
  }

  // Must run before the section's own items are added, since an empty items_ marks the first
  // section, which gets no break. Two untitled documents with a separator layout give text,
  // separator, text.
  void section_break(const SectionLayout& layout) {
    if (items_.empty()) return;
    if (layout.break_before == SectionBreak::separator) items_.emplace_back(std::in_place_type<SeparatorItem>);
    if (layout.break_before == SectionBreak::page_break) items_.emplace_back(std::in_place_type<PageBreakItem>);
  }

  const std::filesystem::path& root_;
  const AssembleOptions& options_;
  const CompileFormat& format_;
  std::unordered_set<std::string> skipped_;
  std::vector<ManuscriptItem> items_;
};

}  // namespace

std::vector<ManuscriptItem> assemble_documents(const std::filesystem::path& root,
                                               const std::vector<ProjectNode>& nodes,
                                               const AssembleOptions& options) {
  Assembler assembler(root, options);
  switch (options.scope.kind) {
    case CompileScope::Kind::whole: return assembler.whole(nodes);
    case CompileScope::Kind::folder: return assembler.folder(nodes, options.scope.folder_ulid);
    case CompileScope::Kind::documents: return assembler.documents(nodes, options.scope.ulids);
  }
  return {};
}

}  // namespace velmora::compile_service

/*
 * Brings a stored layout tree in step with the project folder. merge_layout_with_disk works on a
 * copy, in a fixed order: it leaves out excluded nodes, adopts the ids the files claim, drops
 * duplicates, prunes missing files, re-hangs misplaced nodes, adds what the disk holds beyond the
 * layout and trims what is nested too deep. Each step edits the same tree and reports through the
 * flags of MergedLayout. Discovery can also be run on its own, for the whole project or below one
 * folder; its callers pass the known paths and the ids in use, and the latter set grows as new
 * nodes get theirs.
 */
#include "velmora/project-manager/layout_merge.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "file_workers.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/document-io/front_matter_scan.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/parallel_for.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;
using util_io::log_debug;
using util_io::log_warn;

namespace {

constexpr std::string_view target = lifecycle_log_target;

std::string normalized(std::string_view path) {
  return binder_model::normalize_rel_path(fs::path(), fs::path(std::string(path)));
}

// The text before the last '/', or none at the top level.
std::optional<std::string_view> folder_part(std::string_view norm) {
  auto slash = norm.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return norm.substr(0, slash);
}

// `visit` may change a node but must not add or remove siblings, as the loop is still walking
// their vector.
template <class F>
void for_each_pre_order(std::vector<project_model::ProjectNode>& nodes, F&& visit) {
  for (project_model::ProjectNode& n : nodes) {
    visit(n);
    for_each_pre_order(n.children, visit);
  }
}

// Removes, in pre-order, every node for which `drop` answers true, with its subtree; the
// subtree of a dropped node is not visited.
template <class F>
void drop_pre_order(std::vector<project_model::ProjectNode>& nodes, F&& drop) {
  std::vector<project_model::ProjectNode> kept;
  kept.reserve(nodes.size());
  for (project_model::ProjectNode& n : nodes) {
    // `drop` may carry state from call to call: the duplicate passes rely on the pre-order to keep
    // the first node they meet.
    if (drop(n)) continue;
    drop_pre_order(n.children, drop);
    kept.push_back(std::move(n));
  }
  nodes = std::move(kept);
}

// ---- 1. excluded ----------------------------------------------------------------------------

void drop_excluded(std::vector<project_model::ProjectNode>& nodes, bool& repaired) {
  std::vector<project_model::ProjectNode> kept;
  kept.reserve(nodes.size());
  // Walked by index because the insert below grows `nodes` during the loop and may move its
  // elements, which would break an iterator.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    project_model::ProjectNode& n = nodes[i];
    // The open would read, and index, a file that is not in the project.
    if (node_path_leads_outside(n.path)) {
      log_warn(target, "merge: leaving out node {} (ulid {}): its path leads outside the project", n.path, n.ulid);
      repaired = true;
      // What it lists is examined in its place; the re-hanging puts it where its path says.
      std::vector<project_model::ProjectNode> children = std::move(n.children);
      // Placed right behind the current index, so the loop meets the children next and tests their
      // own paths too. They were moved out beforehand because `n` is no longer valid after the
      // insert.
      nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::make_move_iterator(children.begin()),
                   std::make_move_iterator(children.end()));
      continue;
    }
    if (binder_model::is_excluded_path(n.path)) {
      // Only what lies below the node counts, so an excluded file without children is dropped. A
      // node that is kept leaves `repaired` alone, since nothing changed.
      if (has_non_folder_descendant(n)) {
        log_warn(target,
                 "merge: keeping excluded node {} (ulid {}) because documents are nested inside "
                 "it — move those files out of that folder and it will be cleaned up",
                 n.path, n.ulid);
        kept.push_back(std::move(n));
      } else {
        log_debug(target, "merge: dropping excluded node ulid={} path={}", n.ulid, n.path);
        repaired = true;
      }
      continue;
    }
    drop_excluded(n.children, repaired);
    kept.push_back(std::move(n));
  }
  nodes = std::move(kept);
}

// ---- 2. identities --------------------------------------------------------------------------

std::optional<std::string> non_empty(std::optional<std::string> id) {
  // An empty id counts as no claim; adopting it would replace a usable recorded id with a blank
  // one.
  if (id && id->empty()) return std::nullopt;
  return id;
}

std::optional<std::string> document_claim(const fs::path& file) {
  // The front-matter scan looks at the head only; reading more would change nothing.
  auto head = util_io::read_file_head(file, document_io::kFileHeadBytes);
  // A file that cannot be read claims nothing, so its node keeps the recorded id.
  if (!head) return std::nullopt;
  return document_io::scan_front_matter(*head);
}

std::optional<std::string> canvas_claim(const fs::path& file) {
  auto text = util_io::read_file_bytes(file);
  if (!text) return std::nullopt;
  return non_empty(read_canvas_header(*text).canvas_id);
}

std::optional<std::string> folder_claim(const fs::path& folder) {
  auto meta = project_model::load_folder_meta(folder);
  // Metadata that fails to load and a folder that has none are treated alike here, whereas
  // read_claimed_id tells them apart.
  if (!meta || !*meta) return std::nullopt;
  return non_empty((*meta)->ulid);
}

std::optional<std::string> claimed_id(const fs::path& root, const project_model::ProjectNode& node) {
  const fs::path p = node_path(root, node.path);
  switch (node.kind) {
    case project_model::NodeKind::document: return document_claim(p);
    case project_model::NodeKind::canvas: return canvas_claim(p);
    case project_model::NodeKind::folder: return folder_claim(p);
    // An image has no claim to read and keeps the id the layout gave it.
    case project_model::NodeKind::image: return std::nullopt;
  }
  return std::nullopt;
}

// Every node's claim, in pre-order. Reading them is most of an open's time on a cold cache and
// touches nothing shared, so the files are read on the shared pool.
std::vector<std::optional<std::string>> claims_of(const fs::path& root,
                                                  const std::vector<project_model::ProjectNode*>& nodes) {
  // Sized before the workers start: each one writes only the slot of its own index, so no lock is
  // needed and the result keeps the order of `nodes`.
  std::vector<std::optional<std::string>> claims(nodes.size());
  util_io::parallel_for(nodes.size(), detail::file_workers(nodes.size()),
                        [&](std::size_t, std::size_t i) { claims[i] = claimed_id(root, *nodes[i]); });
  return claims;
}

// Replaces recorded ids by the ones the files claim, unless another node holds the claimed id. Ids
// are gathered from the whole tree before the first claim is judged, so a conflict with a node
// further down is seen too. The pointers in `in_order` stay valid because no child vector changes
// in size here.
void adopt_identities(const fs::path& root, std::vector<project_model::ProjectNode>& nodes, bool& repaired) {
  std::unordered_set<std::string> ids;
  std::vector<project_model::ProjectNode*> in_order;
  for_each_pre_order(nodes, [&](project_model::ProjectNode& n) {
    ids.insert(n.ulid);
    in_order.push_back(&n);
  });
  std::vector<std::optional<std::string>> claims = claims_of(root, in_order);
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    project_model::ProjectNode& n = *in_order[i];
    std::optional<std::string>& claim = claims[i];
    if (!claim || *claim == n.ulid) continue;
    if (ids.contains(*claim)) {
      log_warn(target,
               "merge: {} claims ulid {} which another node already holds — leaving its recorded "
               "ulid {} alone rather than creating a duplicate",
               n.path, *claim, n.ulid);
      continue;
    }
    log_debug(target, "merge: adopting disk identity for {}: layout ulid={} -> file ulid={}",
              n.path, n.ulid, *claim);
    // The old id is free from here on, so a later node may claim it. Order matters: if the first
    // node goes from A to B, a second one recorded as C may take A. Were the first to claim C
    // while the second still holds it, the first would be refused, even if the second gave C up a
    // moment later.
    ids.erase(n.ulid);
    ids.insert(*claim);
    n.ulid = std::move(*claim);
    repaired = true;
  }
}

// ---- 6. missing files -----------------------------------------------------------------------

bool can_examine(const fs::path& p) {
  // Any error counts as missing, not just an absent file. The status follows links, so a link
  // whose target is gone does not pass either.
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  return !ec && fs::exists(st);
}

// Removes the nodes whose files are gone, but only after two looks with a wait between them, so
// that a file absent for a moment, as while it is being replaced, does not lose its place. With
// nothing missing at the first look there is no wait at all.
void prune_missing(const fs::path& root, std::vector<project_model::ProjectNode>& nodes,
                   const MergeOptions& options, bool& pruned) {
  std::vector<std::string> missing;
  for_each_pre_order(nodes, [&](project_model::ProjectNode& n) {
    if (!can_examine(node_path(root, n.path))) missing.push_back(n.path);
  });
  if (missing.empty()) return;
  // A caller can supply its own wait; otherwise this thread sleeps for two seconds.
  if (options.wait_before_recheck) {
    options.wait_before_recheck();
  } else {
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  std::unordered_set<std::string> confirmed;
  for (const std::string& path : missing) {
    // Back at the second look, so the node stays.
    if (can_examine(node_path(root, path))) continue;
    log_debug(target, "merge: removing confirmed-missing {}", path);
    confirmed.insert(path);
  }
  if (confirmed.empty()) return;
  // A dropped folder takes its whole subtree along. Matching by stored path is enough, since the
  // merge has already dropped nodes that repeat a path.
  drop_pre_order(nodes, [&](const project_model::ProjectNode& n) { return confirmed.contains(n.path); });
  pruned = true;
}

// ---- 7. misplaced ---------------------------------------------------------------------------

// Children before their parent: takes out of `nodes` every node that does not sit under the
// folder its path names. A removed node keeps the children that do belong to it.
void take_misplaced(std::vector<project_model::ProjectNode>& nodes, const std::string* parent_norm,
                    std::vector<project_model::ProjectNode>& removed) {
  std::vector<project_model::ProjectNode> kept;
  kept.reserve(nodes.size());
  for (project_model::ProjectNode& n : nodes) {
    std::string norm = normalized(n.path);
    // The children are judged first, against this node's own path, so a node that is itself taken
    // out carries along only those that belong under it.
    take_misplaced(n.children, &norm, removed);
    std::optional<std::string_view> folder = folder_part(norm);
    // A null `parent_norm` stands for the top level, where a path must have no folder part.
    // Elsewhere the folder part must equal the parent's path: "notes/a.md" stays under "notes",
    // but is taken out from under "drafts" or from the top level.
    bool misplaced = parent_norm == nullptr ? folder.has_value()
                                            : folder.value_or(std::string_view()) != *parent_norm;
    if (misplaced) {
      removed.push_back(std::move(n));
    } else {
      kept.push_back(std::move(n));
    }
  }
  nodes = std::move(kept);
}

void rehang_misplaced(std::vector<project_model::ProjectNode>& nodes, bool& repaired) {
  std::vector<project_model::ProjectNode> removed;
  // Copied before anything is taken out, as the comparison at the end needs the tree as it was.
  std::vector<project_model::ProjectNode> before = nodes;
  take_misplaced(nodes, nullptr, removed);
  if (removed.empty()) return;
  auto depth = [](const project_model::ProjectNode& n) { return std::count(n.path.begin(), n.path.end(), '/'); };
  // Folders go first and shallow ones before deep ones, so that a parent is in place when
  // insert_by_path looks for it: "a", then "a/b", then "a/b/c.md". The stable sort keeps the
  // listed order among equals.
  std::stable_sort(removed.begin(), removed.end(), [&](const project_model::ProjectNode& a, const project_model::ProjectNode& b) {
    bool fa = a.kind == project_model::NodeKind::folder;
    bool fb = b.kind == project_model::NodeKind::folder;
    if (fa != fb) return fa;
    return depth(a) < depth(b);
  });
  for (project_model::ProjectNode& n : removed) insert_by_path(nodes, std::move(n));
  // A node whose folder is not in the layout goes back to the end of the top level; when it
  // was there already nothing moved, and the open must not restamp the layout every time.
  if (nodes != before) repaired = true;
}

// ---- 8. discovery ---------------------------------------------------------------------------

std::string fresh_id(std::optional<std::string> claim, std::unordered_set<std::string>& taken) {
  // A copied file claims its original's id; two nodes with one id would make one of them
  // vanish from the binder, so the copy gets an id of its own.
  std::string id = claim && !taken.contains(*claim) ? std::move(*claim) : util_io::new_ulid();
  // Recorded at once, so another copy met later in the same walk is refused this id as well.
  taken.insert(id);
  return id;
}

bool ends_with_canvas_suffix(std::string_view name) {
  return name.size() > canvas_file_suffix.size() && name.ends_with(canvas_file_suffix);
}

std::size_t path_levels(std::string_view rel) {
  // Counts the parts of a relative path: "" gives 0, "a" gives 1 and "a/b" gives 2.
  return rel.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/'));
}

void warn_too_deep(std::string_view folder) {
  util_io::log_warn(target,
                    "merge: leaving what is inside {} out of the binder: folders nested deeper than {} "
                    "levels cannot be stored in project.json (the files stay on disk)",
                    folder, project_model::max_node_depth);
}

// Drops the children of nodes at the deepest level project.json holds.
void trim_too_deep(std::vector<project_model::ProjectNode>& nodes, std::size_t level, bool& repaired) {
  // `level` is that of `nodes` themselves, 1 at the top. A node at the deepest level stays and
  // loses only its children. The walk limits what it discovers by itself; this also catches nodes
  // the layout already listed.
  for (project_model::ProjectNode& n : nodes) {
    if (level < project_model::max_node_depth) {
      trim_too_deep(n.children, level + 1, repaired);
    } else if (!n.children.empty()) {
      warn_too_deep(n.path);
      n.children.clear();
      repaired = true;
    }
  }
}

// The state of one discovery run. The root and both sets are references and must outlive it;
// `known` is only read, while `taken` gains the id of each new node.
struct Discovery {
  const fs::path& root;
  const std::unordered_set<std::string>& known;
  std::unordered_set<std::string>& taken;
  std::unordered_set<std::string> visited_dirs;

  // Links are resolved first, so two routes to one folder count as the same visit. When that
  // fails, the path as given stands in for the resolved one.
  bool first_visit(const fs::path& dir) {
    std::error_code ec;
    fs::path canonical = fs::canonical(dir, ec);
    return visited_dirs.insert(ec ? dir.string() : canonical.string()).second;
  }

  // Collects in `out` what lies under `dir` and is not in `known`. The contents of a new folder
  // are nested inside its node, but finds inside a known folder land directly in `out`: with "a"
  // known, "a/b.md" is returned at the top, and the merge hangs it under "a" by its path. A folder
  // that cannot be listed fails the whole walk, so it is not mistaken for an empty one.
  std::expected<void, ProjectError> walk(const fs::path& dir, std::vector<project_model::ProjectNode>& out) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(ProjectError::io(ec));
    if (dir != root && path_levels(binder_model::normalize_rel_path(root, dir)) >= project_model::max_node_depth) {
      // Its entries would sit deeper than project.json can hold; a layout that cannot be saved
      // or read back would lock the writer out of the whole project.
      for (fs::directory_iterator end; it != end; it.increment(ec)) {
        // One entry that is not excluded is enough for the warning; a folder with nothing to leave
        // out gets none.
        if (binder_model::is_excluded_name(it->path().filename().string())) continue;
        warn_too_deep(binder_model::normalize_rel_path(root, dir));
        break;
      }
      return {};
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      const fs::path& p = entry.path();
      const std::string name = p.filename().string();
      // Tested before the status is read, so an excluded folder is neither examined nor entered.
      if (binder_model::is_excluded_name(name)) continue;
      std::error_code type_ec;
      fs::file_status st = entry.status(type_ec);
      if (type_ec) {
        // A dangling or looping link is no content. Listing it as a node would only have the
        // next open prune it (after the wait) and discover it again, every time.
        log_debug(target, "merge: skipping {}: {}", p.string(), type_ec.message());
        continue;
      }
      std::string rel = binder_model::normalize_rel_path(root, p);
      if (fs::is_directory(st)) {
        // A link back to a folder already walked (an ancestor) would be walked forever.
        if (!first_visit(p)) continue;
        if (known.contains(rel)) {
          if (auto r = walk(p, out); !r) return r;
          continue;
        }
        project_model::ProjectNode folder;
        folder.kind = project_model::NodeKind::folder;
        // The folder takes its id before its contents are walked, so on a clash the folder keeps
        // the id and the entry inside gets a new one.
        folder.ulid = fresh_id(folder_claim(p), taken);
        folder.path = rel;
        if (auto r = walk(p, folder.children); !r) return r;
        out.push_back(std::move(folder));
        continue;
      }
      if (known.contains(rel)) continue;
      // Only canvases and ".md" files become nodes; other files, images included, are passed over.
      if (ends_with_canvas_suffix(name)) {
        out.push_back(project_model::ProjectNode{fresh_id(canvas_claim(p), taken), project_model::NodeKind::canvas, rel, {}, {}});
      } else if (p.extension() == ".md") {
        out.push_back(
            project_model::ProjectNode{fresh_id(document_claim(p), taken), project_model::NodeKind::document, rel, {}, {}});
      }
    }
    // A failed increment makes the iterator equal to the end, so the loop stops as if it were
    // done; only this check tells a listing that broke off from a complete one.
    if (ec) return std::unexpected(ProjectError::io(ec));
    return {};
  }
};

}  // namespace

// The node's own kind is not looked at, and folders holding nothing but folders give false.
bool has_non_folder_descendant(const project_model::ProjectNode& node) {
  return std::any_of(node.children.begin(), node.children.end(), [](const project_model::ProjectNode& c) {
    return c.kind != project_model::NodeKind::folder || has_non_folder_descendant(c);
  });
}

// `path` must be normalised already, as only the nodes' side is tidied here. The first match in
// pre-order is returned, and the pointer holds only until the vector containing that node changes.
project_model::ProjectNode* find_node_by_path(std::vector<project_model::ProjectNode>& nodes, std::string_view path) {
  for (project_model::ProjectNode& n : nodes) {
    if (normalized(n.path) == path) return &n;
    if (project_model::ProjectNode* found = find_node_by_path(n.children, path)) return found;
  }
  return nullptr;
}

void insert_by_path(std::vector<project_model::ProjectNode>& nodes, project_model::ProjectNode node) {
  // A string of its own, since `folder` below is a view into it and `node` is moved away.
  std::string norm = normalized(node.path);
  if (std::optional<std::string_view> folder = folder_part(norm)) {
    if (project_model::ProjectNode* parent = find_node_by_path(nodes, *folder)) {
      parent->children.push_back(std::move(node));
      return;
    }
  }
  // Reached by top-level paths, and also when the folder has no node; the node is then kept at the
  // end instead of being lost.
  nodes.push_back(std::move(node));
}

std::expected<std::vector<project_model::ProjectNode>, ProjectError> discover_disk_nodes(
    const fs::path& root, const std::unordered_set<std::string>& known,
    std::unordered_set<std::string>& taken) {
  Discovery discovery{root, known, taken, {}};
  // Marked before the walk, so a link inside the project that leads back to the root is not
  // followed.
  discovery.first_visit(root);
  std::vector<project_model::ProjectNode> out;
  if (auto r = discovery.walk(root, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

// Starts at `folder`, while paths and depth are still counted from `root`. The folder gets no node
// itself; only what lies inside it is returned.
std::expected<std::vector<project_model::ProjectNode>, ProjectError> discover_disk_nodes_below(
    const fs::path& root, const fs::path& folder, const std::unordered_set<std::string>& known,
    std::unordered_set<std::string>& taken) {
  Discovery discovery{root, known, taken, {}};
  discovery.first_visit(root);
  discovery.first_visit(folder);
  std::vector<project_model::ProjectNode> out;
  if (auto r = discovery.walk(folder, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

std::expected<MergedLayout, ProjectError> merge_layout_with_disk(const fs::path& root,
                                                                 const project_model::ProjectLayout& layout,
                                                                 const MergeOptions& options) {
  // `layout` is copied and stays as it was, also when discovery fails and an error is returned.
  MergedLayout merged{layout, false, false, false};
  std::vector<project_model::ProjectNode>& nodes = merged.layout.nodes;

  // Goes first, so that the nodes it leaves out are not opened for their claims.
  drop_excluded(nodes, merged.repaired);
  adopt_identities(root, nodes, merged.repaired);

  // Duplicates are dropped after adoption because a claim can tell them apart: of two nodes both
  // recorded as A, the second survives if its file claims B.
  std::unordered_set<std::string> seen;
  drop_pre_order(nodes, [&](const project_model::ProjectNode& n) {
    if (seen.insert(n.ulid).second) return false;
    log_debug(target, "merge: dropping duplicate node ulid={} path={}", n.ulid, n.path);
    merged.repaired = true;
    return true;
  });
  // The same set now serves for paths, compared exactly as they are stored.
  seen.clear();
  drop_pre_order(nodes, [&](const project_model::ProjectNode& n) {
    if (seen.insert(n.path).second) return false;
    log_debug(target, "merge: dropping duplicate node path={} ulid={}", n.path, n.ulid);
    merged.repaired = true;
    return true;
  });

  // Goes before the re-hanging, so that no node is hung under a folder about to be removed.
  prune_missing(root, nodes, options, merged.pruned);
  rehang_misplaced(nodes, merged.repaired);

  // Known paths as stored and as normalised, so a file listed under an untidy spelling of its
  // path is not discovered a second time.
  std::unordered_set<std::string> known;
  // Filled with the ids left after all repairs, so a new file cannot take one that is in use.
  std::unordered_set<std::string> taken;
  for_each_pre_order(nodes, [&](project_model::ProjectNode& n) {
    known.insert(n.path);
    known.insert(normalized(n.path));
    taken.insert(n.ulid);
  });
  auto found = discover_disk_nodes(root, known, taken);
  // A failed walk gives up the whole merge; a partial result would pass for the full state of the
  // disk.
  if (!found) return std::unexpected(std::move(found.error()));
  merged.discovered = !found->empty();
  // A new folder arrives with its subtree, so only the topmost node of each find has to be placed.
  for (project_model::ProjectNode& n : *found) insert_by_path(nodes, std::move(n));
  // Has to follow the inserts, since hanging a subtree under a node can push its lower part past
  // the limit.
  trim_too_deep(nodes, 1, merged.repaired);

  // Logged only when one of the steps changed something.
  if (merged.changed()) {
    util_io::log_record(util_io::LogRecord{
        util_io::LogLevel::info,
        std::string(target),
        "merge_layout_with_disk",
        {{"pruned", merged.pruned ? "true" : "false"},
         {"discovered", merged.discovered ? "true" : "false"},
         {"repaired", merged.repaired ? "true" : "false"},
         {"path", root.string()}}});
  }
  return merged;
}

}  // namespace velmora::project_manager

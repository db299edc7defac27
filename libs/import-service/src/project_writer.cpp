/*
 * Turns an imported tree into a project on disk. The source is read in full and the destination
 * checked before anything is created; then the nodes are written depth first, the layout is saved,
 * the folders are flushed and the index is rebuilt. One set of used names runs through the whole
 * write, so that siblings never share a path. An error up to the saved layout removes what the
 * import made, while a failed index rebuild is only logged.
 */
#include "velmora/import-service/project_writer.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "text_util.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/import-service/import_source.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace fs = std::filesystem;
using project_model::ProjectNode;

namespace {
constexpr std::size_t kMaxImportNameBytes = 200;
}  // namespace

std::string sanitize_import_name(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  std::size_t pos = 0;
  while (pos < title.size()) {
    std::size_t start = pos;
    char32_t cp = util_io::next_code_point(title, pos);
    // Control characters and those that Windows refuses in file names become spaces, so the words
    // on either side stay apart and a slash in a title cannot open a subfolder.
    bool replaced = cp < 32 || (cp >= 127 && cp <= 159) || cp == U'"' || cp == U'*' || cp == U'/' ||
                    cp == U':' || cp == U'<' || cp == U'>' || cp == U'?' || cp == U'\\' || cp == U'|';
    if (replaced) out.push_back(' ');
    else out.append(title.substr(start, pos - start));
  }
  // White space goes first so that dots at the edges can be reached, then again because removing
  // the dots can bare more of it: " Draft. " ends as "Draft".
  std::string_view s = trim_ws(out);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  s = trim_ws(s);
  // A file name takes 255 bytes: a title of a whole paragraph is cut at a character boundary,
  // leaving room for the " 9999" (or " " and a ULID) of uniqueness and the ".md".
  if (s.size() > kMaxImportNameBytes) {
    // The cut moves on only by whole characters: with three-byte characters it stops at 198,
    // because the next one would end at 201.
    std::size_t cut = 0;
    for (std::size_t pos = 0; pos < s.size();) {
      util_io::next_code_point(s, pos);
      if (pos > kMaxImportNameBytes) break;
      cut = pos;
    }
    s = s.substr(0, cut);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    s = trim_ws(s);
  }
  return s.empty() ? std::string("Untitled") : std::string(s);
}

std::string unique_import_name(std::string_view name, std::string_view parent, UsedNames& used) {
  // The insert both tests and reserves the name. Keys are in lower case because some file systems
  // ignore case: after "Scene", a sibling "scene" becomes "scene 2". Documents and folders share
  // the set, so a folder and a document of one title also get different names.
  if (used.insert(fmt::format("{}/{}", parent, lower_unicode(name))).second) return std::string(name);
  for (int n = 2; n <= 9999; ++n) {
    std::string candidate = fmt::format("{} {}", name, n);
    if (used.insert(fmt::format("{}/{}", parent, lower_unicode(candidate))).second) return candidate;
  }
  return fmt::format("{} {}", name, util_io::new_ulid());
}

std::string join_import_path(std::string_view parent, std::string_view name) {
  // The top level must not start with a slash: joining an absolute path to the root with the /
  // operator would replace the root.
  return parent.empty() ? std::string(name) : fmt::format("{}/{}", parent, name);
}

namespace {

std::expected<void, ImportError> create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return std::unexpected(ImportError::io(ec));
  return {};
}

}  // namespace

// Writes one node and, for a folder, everything below it, and answers the layout node that
// describes it. Paths in the answer are relative to root. On an error the files already written
// stay, and the caller has to clear them away.
std::expected<ProjectNode, ImportError> write_imported_project(const fs::path& root,
                                                               std::string_view parent,
                                                               const ImportNode& node,
                                                               UsedNames& used) {
  ProjectNode out;
  // The same id goes into the layout node and the document's own metadata, which ties the two
  // together.
  out.ulid = util_io::new_ulid();
  std::string name = unique_import_name(sanitize_import_name(node.title), parent, used);
  if (node.kind == ImportNodeKind::document) {
    out.kind = project_model::NodeKind::document;
    out.path = join_import_path(parent, fmt::format("{}.md", name));
    fs::path absolute = root / out.path;
    if (auto r = create_folders(absolute.parent_path()); !r) return std::unexpected(r.error());
    document_io::DocumentMeta meta;
    meta.id = out.ulid;
    // The metadata keeps the title as imported; only the file name is cleaned and numbered.
    meta.title = node.title;
    auto written = document_io::write_document(absolute, meta, node.body, "");
    if (!written) return std::unexpected(ImportError::assemble(written.error().message()));
    return out;
  }
  out.kind = project_model::NodeKind::folder;
  out.path = join_import_path(parent, name);
  // The folder is made before its children are visited, so an empty one exists on disk too.
  if (auto r = create_folders(root / out.path); !r) return std::unexpected(r.error());
  for (const ImportNode& child : node.children) {
    auto written = write_imported_project(root, out.path, child, used);
    if (!written) return std::unexpected(written.error());
    out.children.push_back(std::move(*written));
  }
  return out;
}

namespace {

// The destination must be absent or an empty folder: an import never writes over a writer's
// files. Answers whether the import creates the folder itself.
std::expected<bool, std::string> check_destination(const fs::path& dest) {
  std::error_code ec;
  // The link itself is examined, so a link whose target is gone counts as present and is refused
  // below, not taken for a free place.
  fs::file_status status = fs::symlink_status(dest, ec);
  // A missing path may be reported through the error code as well, and that is the good case here.
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(ImportError::io(ec).text());
  if (!fs::exists(status)) return true;
  // This status follows links, so a link to an empty folder is accepted. The error code is tested
  // last because a failed check for emptiness also has to refuse.
  if (fs::is_directory(fs::status(dest, ec)) && fs::is_empty(dest, ec) && !ec) return false;
  return std::unexpected(fmt::format("Destination folder is not empty: {}", util_io::path_display(dest)));
}

// The folders of the written nodes, each after those inside it.
void collect_folders(const fs::path& root, const std::vector<ProjectNode>& nodes, std::vector<fs::path>& out) {
  for (const ProjectNode& node : nodes) {
    if (node.kind != project_model::NodeKind::folder) continue;
    collect_folders(root, node.children, out);
    out.push_back(root / node.path);
  }
}

// A folder that cannot be flushed (some file systems refuse) leaves the files as written.
void flush_folder(util_io::FileSystem& file_system, const fs::path& folder) {
  if (auto fd = file_system.open_dir(folder)) {
    (void)file_system.fsync_dir(*fd);
    (void)file_system.close(*fd);
  }
}

// The parents of `dest` that do not exist yet, outermost first.
fs::path first_missing_ancestor(const fs::path& dest) {
  // Climbs from dest while the parents are missing and answers the topmost missing path. With only
  // /a present, /a/b/c gives /a/b; when the direct parent exists, the answer is dest itself.
  fs::path absolute = fs::absolute(dest);
  fs::path missing = absolute;
  for (fs::path p = absolute.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::exists(p, ec) || ec) break;
    missing = p;
  }
  return missing;
}

}  // namespace

std::expected<std::string, std::string> import_project(const fs::path& source, const fs::path& dest,
                                                       std::string_view name,
                                                       const std::optional<std::string>& language,
                                                       util_io::FileSystem& file_system) {
  auto started = std::chrono::steady_clock::now();
  // Reading comes first, so an unreadable source leaves the destination untouched.
  auto tree = import_source(source);
  if (!tree) return std::unexpected(tree.error().text());
  auto creates = check_destination(dest);
  if (!creates) return std::unexpected(creates.error());
  // This has to be worked out before the project is created, since afterwards nothing is missing
  // any more. An empty path records that the folder was already there.
  fs::path created_folder = *creates ? first_missing_ancestor(dest) : fs::path();
  auto fail = [&](std::string text) -> std::expected<std::string, std::string> {
    if (!created_folder.empty()) {
      std::error_code ec;
      // Removing the topmost created folder also takes away the parents made on the way to dest.
      fs::remove_all(created_folder, ec);
    } else {
      // The folder was empty before: empty it again, leaving the folder itself.
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dest, ec)) fs::remove_all(entry.path(), ec);
    }
    return std::unexpected(std::move(text));
  };

  auto project = project_manager::create_project(dest, name, language, std::nullopt);
  if (!project) return fail(ImportError::assemble(project.error().message()).text());
  // Must outlive the loop: top-level nodes are written by separate calls and could otherwise claim
  // the same name.
  UsedNames used;
  std::vector<ProjectNode> nodes;
  for (const ImportNode& node : tree->nodes) {
    auto written = write_imported_project(dest, "", node, used);
    if (!written) {
      // The index is released before the clean-up deletes the project folder around it.
      project->index.reset();
      return fail(written.error().text());
    }
    nodes.push_back(std::move(*written));
  }
  project_model::ProjectLayout layout = project_model::default_layout();
  layout.nodes = std::move(nodes);
  if (auto saved = project_model::save_layout(dest, layout); !saved) {
    project->index.reset();
    return fail(ImportError::assemble(saved.error().message()).text());
  }
  // The documents' own folders were flushed as each was written, but not for the folders made
  // in them afterwards, nor the new project's entry in the folder that holds it.
  std::vector<fs::path> made;
  collect_folders(dest, layout.nodes, made);
  made.push_back(dest);
  if (!created_folder.empty()) {
    const fs::path holder = created_folder.parent_path();
    // Adds each parent up to the folder that was there before. If /a/b was created for /a/b/c,
    // this adds /a/b and then /a, whose entry for b is new. The second test stops at the root,
    // which is its own parent.
    for (fs::path p = fs::absolute(dest).parent_path();; p = p.parent_path()) {
      made.push_back(p);
      if (p == holder || p == p.parent_path()) break;
    }
  }
  for (const fs::path& folder : made) flush_folder(file_system, folder);
  util_io::log_info(import_log_target,
                    "import parsed+assembled in {} (slow imports are usually cloud-storage "
                    "placeholders being downloaded on first read)",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started));
  auto index_started = std::chrono::steady_clock::now();
  // By now the documents and the layout are saved, so a failure here does not undo the import.
  if (auto rebuilt = project_manager::rebuild_index(*project->index, dest); !rebuilt) {
    util_io::log_warn(import_log_target, "import index rebuild failed: {}", rebuilt.error().message());
  }
  util_io::log_info(import_log_target, "import index rebuilt in {}",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - index_started));
  project->index.reset();
  return util_io::path_display(dest);
}

}  // namespace velmora::import_service

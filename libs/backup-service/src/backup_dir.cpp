/*
 * Works out which folder a project's backups belong in. default_backup_dir builds a path from an
 * override, a default parent or the project's own location, plus a cleaned-up name, without
 * touching the disk. resolve_backup_dir checks a candidate against the disk and moves on to a
 * numbered sibling when the manifest there names another project. Nothing is created or reserved
 * here.
 */
#include "velmora/backup-service/backup_dir.hpp"

#include <system_error>

#include <fmt/format.h>

#include "velmora/backup-service/manifest.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::backup_service {

namespace fs = std::filesystem;

std::string backup_folder_name(std::string_view project_name) {
  std::string replaced(project_name);
  // Going byte by byte is sound for UTF-8: none of these ASCII values occurs inside a multi-byte
  // character.
  for (char& c : replaced) {
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case '\0':
        c = ' ';
        break;
      default: break;
    }
  }
  std::string out;
  std::string piece;
  std::size_t pos = 0;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
    piece.clear();
  };
  while (pos < replaced.size()) {
    const std::size_t start = pos;
    const char32_t cp = util_io::next_code_point(replaced, pos);
    if (util_io::is_white_space(cp)) {
      flush();
    } else {
      piece.append(replaced, start, pos - start);
    }
  }
  // The last word has no white space after it to flush it. "My: Novel?" gives "My Novel".
  flush();
  return out.empty() ? std::string("Project") : out;
}

fs::path default_backup_dir(const fs::path& project_root, std::string_view project_name, const fs::path& override_dir,
                            const fs::path& default_parent) {
  fs::path base;
  if (!override_dir.empty()) {
    base = override_dir;
  } else if (!default_parent.empty()) {
    base = default_parent;
  } else {
    fs::path project = project_root;
    // "/home/x/Novel/" has no filename, and its parent_path only drops the separator; without this
    // step the backups would land inside the project.
    if (!project.has_filename() && project.has_parent_path()) project = project.parent_path();
    const fs::path parent = project.parent_path();
    base = (parent.empty() || parent == project ? project : parent) / "Velmora backups";
  }
  return base / backup_folder_name(project_name);
}

namespace {

bool exists_here(const fs::path& p) {
  std::error_code ec;
  (void)fs::status(p, ec);
  return !ec;
}

// `root` is a component-wise prefix of `path`.
bool lies_inside(const fs::path& path, const fs::path& root) {
  // Compared by component, without resolving links: "/a/bc" is not inside "/a/b".
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

fs::path resolve_backup_dir(const fs::path& candidate, const std::string& root_text) {
  if (!exists_here(candidate)) return candidate;
  if (!root_text.empty() && lies_inside(candidate, fs::path(root_text))) return candidate;
  auto manifest = load_manifest(candidate);
  if (!manifest || !manifest->project_root || *manifest->project_root == root_text) return candidate;
  const fs::path parent = candidate.parent_path();
  const std::string last = util_io::utf8_lossy(candidate.filename().string());
  for (std::uint64_t n = 2;; ++n) {
    const fs::path numbered = parent / fmt::format("{} ({})", last, n);
    if (!exists_here(numbered)) return numbered;
    auto other = load_manifest(numbered);
    // Stricter than for the candidate: an existing numbered folder is taken only when its manifest
    // names this very root, otherwise the next number is tried.
    if (other && other->project_root && *other->project_root == root_text) return numbered;
  }
}

}  // namespace velmora::backup_service

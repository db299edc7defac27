/*
 * Turns a Scrivener project into a tree of import nodes. The path is either a bundle directory,
 * searched for a .scrivx file, or such a file itself; both cases settle a binder file and a root
 * folder. The binder XML becomes an item tree, from which top-level trash is dropped before
 * conversion, so no text is read for dropped items. Conversion recurses over the tree and fetches
 * RTF below the root. Text that cannot be read leaves an empty body, while an unreadable or empty
 * binder fails the import.
 */
#include <fmt/format.h>

#include "text_util.hpp"
#include "velmora/import-service/import_source.hpp"
#include "velmora/import-service/rtf.hpp"
#include "velmora/import-service/scrivener.hpp"
#include "velmora/import-service/xml_reader.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace fs = std::filesystem;

namespace {
// Deeper binders end the walk like malformed XML: the conversion recurses once per level, and
// no project layout holds more than a few dozen.
constexpr std::size_t kMaxBinderDepth = 256;

// An item's id names one folder inside Files/Data; any other form ("..", a path) would have the
// binder point the import at a file outside the bundle.
bool is_plain_folder_name(std::string_view id) {
  // The explicit length puts the NUL into the set searched for; built from the bare literal, the
  // view would end after the slash.
  return id != "." && id != ".." && id.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}
}  // namespace

// Open items wait on a stack, and each joins its parent at its end tag, so children keep document
// order. A read error ends the walk just as the end of input does: top-level items already closed
// are returned, those still open are not.
std::vector<ScrivenerItem> parse_scrivener_binder(std::string_view scrivx) {
  std::vector<ScrivenerItem> top;
  std::vector<ScrivenerItem> stack;
  bool in_title = false;
  std::string title;
  XmlReader reader(scrivx, XmlOptions{false});
  while (true) {
    auto event = reader.next();
    if (!event || event->kind == XmlEventKind::eof) break;
    std::string_view name = xml_local_name(event->name);
    if (event->kind == XmlEventKind::start && name == "BinderItem") {
      if (stack.size() >= kMaxBinderDepth) break;
      ScrivenerItem item;
      if (auto uuid = xml_attribute(*event, "UUID")) item.uuid = *uuid;
      else if (auto id = xml_attribute(*event, "ID")) item.uuid = *id;
      auto type = xml_attribute(*event, "Type");
      // A missing Type counts as text. An unlisted value, say "Image", leaves both flags false,
      // and conversion then keeps the item only if it has children.
      if (!type) {
        item.is_text = true;
      } else if (iequals_ascii(*type, "Folder") || iequals_ascii(*type, "DraftFolder") ||
                 iequals_ascii(*type, "ResearchFolder") || iequals_ascii(*type, "TrashFolder")) {
        item.is_folder = true;
      } else if (iequals_ascii(*type, "Text")) {
        item.is_text = true;
      }
      stack.push_back(std::move(item));
    } else if (event->kind == XmlEventKind::start && name == "Title") {
      in_title = true;
      title.clear();
    } else if (event->kind == XmlEventKind::text && in_title) {
      title += event->text;
    } else if (event->kind == XmlEventKind::end && name == "Title") {
      in_title = false;
      // The first title that is not blank wins; a title outside any item is ignored.
      if (!stack.empty() && stack.back().title.empty()) stack.back().title = std::string(trim_ws(title));
    } else if (event->kind == XmlEventKind::end && name == "BinderItem") {
      // The lax reader does not pair tags, so an end tag can arrive with no item open.
      if (stack.empty()) continue;
      ScrivenerItem done = std::move(stack.back());
      stack.pop_back();
      if (stack.empty()) top.push_back(std::move(done));
      else stack.back().children.push_back(std::move(done));
    }
  }
  return top;
}

void fill_untitled(ScrivenerItem& item) {
  if (trim_ws(item.title).empty()) item.title = "Untitled";
  for (ScrivenerItem& child : item.children) fill_untitled(child);
}

// Matches by title in any letter case, at top level only: a nested item called "trash" stays.
void drop_trash_items(std::vector<ScrivenerItem>& items) {
  std::erase_if(items, [](const ScrivenerItem& item) { return iequals_ascii(item.title, "Trash"); });
  for (ScrivenerItem& item : items) fill_untitled(item);
}

namespace {
// The item's own text; empty when it has none or it cannot be read. RTF is read as bytes: cp1252
// text is legal RTF, so a file that is not UTF-8 keeps its words.
std::string item_text(const ScrivenerItem& item, const fs::path& root) {
  if (!is_plain_folder_name(item.uuid)) return {};
  auto rtf = util_io::read_file_bytes(root / "Files" / "Data" / item.uuid / "content.rtf");
  return rtf ? rtf_to_markdown(*rtf) : std::string();
}
}  // namespace

// A folder item gives a folder even when it is empty. A text item with children also becomes a
// folder, whose first child is a document with the item's own text; unlike in the folder branch,
// that document is added even when its body is empty.
std::optional<ImportNode> convert_binder_item(const ScrivenerItem& item, const fs::path& root) {
  if (item.is_folder) {
    ImportNode folder{item.title, "", {}, ImportNodeKind::folder};
    // Text typed into the folder itself comes first, as a text item's with children does.
    if (std::string body = item_text(item, root); !body.empty()) {
      folder.children.push_back(import_document(item.title, std::move(body)));
    }
    for (ImportNode& child : convert_binder_items(item.children, root)) folder.children.push_back(std::move(child));
    return folder;
  }
  if (!item.is_text && item.children.empty()) return std::nullopt;
  std::string body = item_text(item, root);
  if (item.children.empty()) return import_document(item.title, std::move(body));
  ImportNode folder{item.title, "", {}, ImportNodeKind::folder};
  folder.children.push_back(import_document(item.title, std::move(body)));
  for (ImportNode& child : convert_binder_items(item.children, root)) folder.children.push_back(std::move(child));
  return folder;
}

std::vector<ImportNode> convert_binder_items(const std::vector<ScrivenerItem>& items, const fs::path& root) {
  std::vector<ImportNode> nodes;
  for (const ScrivenerItem& item : items) {
    if (auto node = convert_binder_item(item, root)) nodes.push_back(std::move(*node));
  }
  return nodes;
}

std::expected<ImportedProject, ImportError> read_scrivener_source(const fs::path& path, std::string_view default_name) {
  fs::path root;
  fs::path binder;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    root = path;
    fs::directory_iterator it(path, ec);
    if (ec) return std::unexpected(ImportError::io(ec));
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) return std::unexpected(ImportError::io(ec));
      std::string ext = it->path().extension().string();
      if (ext.size() > 1 && iequals_ascii(std::string_view(ext).substr(1), "scrivx")) {
        binder = it->path();
        break;
      }
    }
    // A failed increment moves the iterator to the end, so the loop stops without running its body
    // again and the error shows up here. Testing it before the empty check keeps it from being
    // reported as a missing binder.
    if (ec) return std::unexpected(ImportError::io(ec));
    if (binder.empty()) return std::unexpected(ImportError::parse("scrivener: no .scrivx in bundle"));
  } else {
    std::string ext = path.extension().string();
    if (ext.size() < 2 || !iequals_ascii(std::string_view(ext).substr(1), "scrivx")) {
      return std::unexpected(ImportError::unsupported());
    }
    binder = path;
    // A bare "Novel.scrivx" has no parent path, so Files/Data is then looked up in the current
    // directory.
    root = path.has_parent_path() ? path.parent_path() : fs::path(".");
  }
  auto text = util_io::read_file_bytes(binder);
  if (!text) return std::unexpected(ImportError::io(text.error()));
  // The XML reader lets bytes from 0x80 up through unchecked, so titles rely on this test for
  // their encoding.
  if (!util_io::is_valid_utf8(*text)) {
    return std::unexpected(ImportError::io(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  std::vector<ScrivenerItem> items = parse_scrivener_binder(*text);
  drop_trash_items(items);
  ImportedProject project;
  project.nodes = convert_binder_items(items, root);
  if (project.nodes.empty()) return std::unexpected(ImportError::parse("scrivener: empty binder"));
  std::string stem = binder.stem().string();
  project.name = !stem.empty() && util_io::is_valid_utf8(stem) ? stem : std::string(default_name);
  return project;
}

}  // namespace velmora::import_service

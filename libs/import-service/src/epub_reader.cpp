#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "text_util.hpp"
#include "velmora/import-service/epub.hpp"
#include "velmora/import-service/html_blocks.hpp"
#include "velmora/import-service/import_source.hpp"
#include "velmora/import-service/xml_reader.hpp"
#include "velmora/import-service/zip_reader.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

OpfPackage parse_opf(std::string_view opf) {
  OpfPackage package;
  XmlReader reader(opf, XmlOptions{false});
  bool in_title = false;
  std::string title;
  while (true) {
    auto event = reader.next();
    if (!event || event->kind == XmlEventKind::eof) break;
    std::string_view name = xml_local_name(event->name);
    if (event->kind == XmlEventKind::start || event->kind == XmlEventKind::empty) {
      if (name == "item") {
        auto id = xml_attribute(*event, "id");
        auto href = xml_attribute(*event, "href");
        if (id && href) package.manifest[*id] = *href;
      } else if (name == "itemref") {
        if (auto idref = xml_attribute(*event, "idref")) package.spine.push_back(*idref);
      } else if (name == "title" && event->kind == XmlEventKind::start) {
        in_title = true;
      }
    } else if (event->kind == XmlEventKind::end && name == "title") {
      in_title = false;
    } else if (event->kind == XmlEventKind::text && in_title) {
      title += event->text;
    }
  }
  package.title = std::string(trim_ws(title));
  return package;
}

namespace {

// With `inflated`, the bytes the read cost are added to it; an entry refused as too large is
// past the bound on its own.
std::expected<std::string, ImportError> read_zip_text(const ZipArchive& zip, std::string_view entry,
                                                      std::uint64_t* inflated = nullptr) {
  auto data = zip.read(entry);
  if (!data) {
    if (inflated != nullptr && data.error().io_error == std::errc::file_too_large) *inflated += kMaxZipEntryBytes + 1;
    return std::unexpected(data.error());
  }
  if (!*data) return std::unexpected(ImportError::parse(fmt::format("epub: missing {}", entry)));
  if (inflated != nullptr) *inflated += (*data)->size();
  if (!util_io::is_valid_utf8(**data)) {
    return std::unexpected(ImportError::io(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  return std::move(**data);
}

// The archive entry a page's href names, resolved against the page's own folder; none for a URL
// with a scheme, an absolute path, or a path that climbs above the archive's root.
std::optional<std::string> resolve_page_href(std::string_view page_entry, std::string_view href) {
  href = href.substr(0, href.find_first_of("#?"));
  if (href.empty() || href.front() == '/' || href.front() == '\\') return std::nullopt;
  std::size_t first_slash = href.find('/');
  if (href.substr(0, first_slash).find(':') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  std::string_view folder = page_entry.substr(0, page_entry.rfind('/') == std::string_view::npos ? 0 : page_entry.rfind('/'));
  for (std::string_view path : {folder, href}) {
    std::size_t pos = 0;
    while (pos <= path.size()) {
      std::size_t slash = path.find('/', pos);
      if (slash == std::string_view::npos) slash = path.size();
      std::string_view part = path.substr(pos, slash - pos);
      pos = slash + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (parts.empty()) return std::nullopt;
        parts.pop_back();
      } else {
        parts.push_back(part);
      }
    }
  }
  std::string entry;
  for (std::string_view part : parts) {
    if (!entry.empty()) entry.push_back('/');
    entry.append(part);
  }
  return entry;
}

// A manifest href as the archive entry's name: it is a URL, so its fragment goes and its
// escapes ("%20" for a space) are decoded. Malformed escapes stay as written.
std::string href_file_name(std::string_view href) {
  href = href.substr(0, href.find('#'));
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%' && i + 2 < href.size() && hex(href[i + 1]) >= 0 && hex(href[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(href[i + 1]) * 16 + hex(href[i + 2])));
      i += 2;
    } else {
      out.push_back(href[i]);
    }
  }
  return out;
}

// Stylesheets are read once per book however many pages link them; one that is absent, not
// UTF-8 or unreadable counts as empty, and the page is still imported.
class BookStylesheets {
 public:
  explicit BookStylesheets(const ZipArchive& zip) : zip_(zip) {}

  std::optional<std::string> read(std::string_view page_entry, std::string_view href) {
    auto entry = resolve_page_href(page_entry, href);
    if (!entry) return std::nullopt;
    auto known = sheets_.find(*entry);
    if (known == sheets_.end()) {
      std::optional<std::string> text;
      if (auto data = zip_.read(*entry); data && *data && util_io::is_valid_utf8(**data)) text = std::move(**data);
      known = sheets_.emplace(*entry, std::move(text)).first;
    }
    return known->second;
  }

 private:
  const ZipArchive& zip_;
  std::map<std::string, std::optional<std::string>, std::less<>> sheets_;
};

}  // namespace

std::expected<ImportedProject, ImportError> read_epub_source(const std::filesystem::path& path,
                                                             std::string_view default_name) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto container = read_zip_text(*zip, "META-INF/container.xml");
  if (!container) return std::unexpected(container.error());
  std::optional<std::string> opf_path;
  XmlReader reader(*container, XmlOptions{false});
  while (!opf_path) {
    auto event = reader.next();
    if (!event || event->kind == XmlEventKind::eof) break;
    if ((event->kind == XmlEventKind::start || event->kind == XmlEventKind::empty) &&
        xml_local_name(event->name) == "rootfile") {
      opf_path = xml_attribute(*event, "full-path");
    }
  }
  if (!opf_path) return std::unexpected(ImportError::parse("epub: no OPF rootfile in container.xml"));
  auto opf = read_zip_text(*zip, *opf_path);
  if (!opf) return std::unexpected(opf.error());
  OpfPackage package = parse_opf(*opf);
  std::size_t slash = opf_path->rfind('/');
  std::string base = slash == std::string::npos ? std::string() : opf_path->substr(0, slash + 1);

  ImportedProject project;
  BookStylesheets stylesheets(*zip);
  // Every mention in the reading order is read and converted again: a chapter named over and
  // over (or many entries that each inflate far) would take minutes and the memory, so the
  // chapters of one book are bounded together as one entry is.
  std::uint64_t chapter_bytes = 0;
  for (std::size_t i = 0; i < package.spine.size(); ++i) {
    auto item = package.manifest.find(package.spine[i]);
    if (item == package.manifest.end()) continue;
    std::string entry = base + item->second;
    auto chapter = read_zip_text(*zip, entry, &chapter_bytes);
    if (!chapter) {
      // Tools write a file name with a space or an accent escaped, as URLs have it.
      if (std::string decoded = base + href_file_name(item->second); decoded != entry) {
        entry = std::move(decoded);
        chapter = read_zip_text(*zip, entry, &chapter_bytes);
      }
    }
    if (chapter_bytes > kMaxZipEntryBytes) {
      return std::unexpected(ImportError::io(std::make_error_code(std::errc::file_too_large)));
    }
    if (!chapter) continue;
    std::vector<ImportBlock> blocks = xhtml_to_markdown(
        *chapter, [&](std::string_view href) { return stylesheets.read(entry, href); });
    // A page with no text at all (the cover page e-book converters put first, a picture only)
    // is not a chapter: an empty document for it would only stand in the writer's way.
    if (blocks.empty()) continue;
    std::string title = fmt::format("Chapter {}", i + 1);
    auto first_heading = std::find_if(blocks.begin(), blocks.end(), [](const ImportBlock& b) { return b.heading; });
    if (first_heading != blocks.end()) {
      title = heading_title(first_heading->text);
      blocks.erase(first_heading);
    }
    project.nodes.push_back(import_document(std::move(title), blocks_to_markdown(blocks)));
  }
  if (project.nodes.empty()) return std::unexpected(ImportError::parse("epub: no readable spine items"));
  project.name = package.title.empty() ? std::string(default_name) : package.title;
  return project;
}

}  // namespace velmora::import_service

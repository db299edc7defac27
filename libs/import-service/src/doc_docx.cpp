// The DOCX reader of the single-document import: word/document.xml in one pass, headings by
// paragraph style, direct bold/italic/strike, links and pictures through the relationships,
// list paragraphs as one flat bulleted list; tables, tracked changes and note references are
// dropped and reported. Styles, numbering, notes, headers and footers are not read.
#include <fmt/format.h>

#include <map>
#include <utility>

#include "doc_package.hpp"
#include "velmora/import-service/docx.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace {

using Relationships = std::map<std::string, std::string>;

// Maps relationship ids to their targets, with references such as "&amp;" decoded. A missing or
// unreadable part gives an empty map and malformed XML keeps what was read before it, so the text
// is still imported when links and pictures cannot be resolved.
Relationships read_relationships(const MemoryZip& zip) {
  Relationships map;
  auto part = zip.read("word/_rels/document.xml.rels");
  if (!part || !*part) return map;
  XmlReader reader(**part, XmlOptions{true});
  while (true) {
    auto event = reader.next();
    if (!event || event->kind == XmlEventKind::eof) break;
    if (event->kind != XmlEventKind::start && event->kind != XmlEventKind::empty) continue;
    if (xml_local_name(event->name) != "Relationship") continue;
    std::optional<std::string> id, target;
    for (const XmlAttribute& a : event->attributes) {
      auto value = decode_xml_text(a.value, true);
      if (!value) continue;
      if (a.key == "Id" && !id) id = std::move(*value);
      else if (a.key == "Target" && !target) target = std::move(*value);
    }
    if (id && target) map[*id] = *target;
  }
  return map;
}

// The package part a relationship target names inside the word folder.
std::string part_of_target(std::string_view target) {
  // Targets are relative to the word folder unless they name it themselves: "media/a.png" and
  // "/word/media/a.png" both become "word/media/a.png".
  if (target.starts_with("/word/")) return std::string(target.substr(1));
  if (target.starts_with("word/")) return std::string(target);
  while (target.starts_with("./")) target.remove_prefix(2);
  return "word/" + std::string(target);
}

// Reads one document as a stream of events. Flags record which properties or text element is open,
// open_ holds the paragraphs in progress, and finished ones collect in entries_, which run turns
// into blocks at the end. An object serves a single run, as its state is not reset.
class DocumentReader {
 public:
  DocumentReader(const MemoryZip& zip, Relationships rels) : zip_(zip), rels_(std::move(rels)) {}

  std::expected<ConvertedDoc, ConvertError> run(std::string_view xml) {
    XmlReader reader(xml, XmlOptions{true});
    while (true) {
      auto event = reader.next();
      if (!event) return std::unexpected(ConvertError::invalid("docx", fmt::format("xml: {}", event.error().message)));
      if (event->kind == XmlEventKind::eof) break;
      // The namespace prefix is dropped, so handlers compare "p" and not "w:p".
      const std::string_view name = xml_local_name(event->name);
      // While an element is skipped, only the depth is kept up to date. A table opened at depth 4
      // sets skip_from_ to 4; its rows go to 5 and back, and the end tag met at depth 4 is the
      // table's own and ends the skip.
      if (skip_from_) {
        if (event->kind == XmlEventKind::start) ++depth_;
        if (event->kind == XmlEventKind::end) {
          if (depth_ == *skip_from_) skip_from_.reset();
          --depth_;
        }
        continue;
      }
      switch (event->kind) {
        // The depth is raised before the handler runs, so a handler that starts a skip stores the
        // depth of its own element.
        case XmlEventKind::start: ++depth_; start(name, *event); break;
        case XmlEventKind::empty: empty(name, *event); break;
        case XmlEventKind::text:
          // Text outside a t element, such as indentation between tags, is not content.
          if (in_t_) para().run += event->text;
          break;
        case XmlEventKind::end:
          end(name);
          if (depth_ > 0) --depth_;
          break;
        case XmlEventKind::eof: break;
      }
    }
    return finish_document(entries_to_blocks(), ctx_);
  }

 private:
  // A paragraph being read, with the run inside it. Paragraphs nest (a text box inside a run):
  // the inner one is read on its own and the outer one, its run included, goes on after it.
  struct OpenParagraph {
    std::vector<Inline> inlines;
    bool heading = false, list = false;
    std::uint8_t level = 1;
    std::string run;
    TextFormat format;
  };
  struct Entry {
    Block block;
    bool list = false;
  };
  // url stays empty when the link has no id or the id has no relationship; its text then goes into
  // the paragraph as plain runs.
  struct OpenLink {
    std::optional<std::string> url;
    std::vector<Inline> inlines;
  };

  // The reference holds only until another paragraph is opened, because growing open_ may move its
  // elements.
  OpenParagraph& para() {
    if (open_.empty()) open_.emplace_back();  // runs outside any paragraph are read into one
    return open_.back();
  }

  std::vector<Inline>& target() {
    if (link_ && link_->url) return link_->inlines;
    return para().inlines;
  }

  void start(std::string_view name, const XmlEvent& e) {
    if (name == "p") {
      open_.emplace_back();
    } else if (name == "r") {
      // Each run starts without formatting, so bold from the previous run, or from the paragraph
      // mark's own rPr, does not carry over.
      para().run.clear();
      para().format = {};
    } else if (name == "t") {
      in_t_ = true;
    } else if (name == "pPr") {
      in_ppr_ = true;
    } else if (name == "rPr") {
      in_rpr_ = true;
    } else if (name == "hyperlink") {
      OpenLink link;
      if (auto id = find_attribute(e, "id")) {
        if (auto it = rels_.find(*id); it != rels_.end()) link.url = it->second;
      }
      link_ = std::move(link);
    } else if (name == "tbl") {
      ctx_.dropped.push_back(DroppedKind::table);
      skip_from_ = depth_;
    } else if (name == "ins" || name == "del" || name == "moveFrom" || name == "moveTo") {
      // A tracked move is a deletion and an insertion: its text is not read twice.
      ctx_.dropped.push_back(DroppedKind::tracked_change);
      skip_from_ = depth_;
    } else if (name == "Fallback" || name == "rPrChange" || name == "pPrChange") {
      // The alternative rendering of content already read from its Choice, and the properties
      // a tracked formatting change replaced (read, they would style the text as it was and
      // end the properties they sit in).
      skip_from_ = depth_;
    } else if (name == "numPr" && in_ppr_) {
      para().list = true;
    } else if (name == "blip" && !in_ppr_ && !in_rpr_) {
      picture(e);
    }
  }

  void empty(std::string_view name, const XmlEvent& e) {
    // Run properties are tested first because an rPr can sit inside a pPr. Both tests come before
    // the text elements, so a tab stop defined in the paragraph properties does not become a tab
    // in the text.
    if (in_rpr_) {
      if (name == "b") para().format.bold = !docx_toggle_off(e);
      else if (name == "i") para().format.italic = !docx_toggle_off(e);
      else if (name == "strike") para().format.strike = !docx_toggle_off(e);
    } else if (in_ppr_) {
      if (name == "numPr") {
        para().list = true;
      } else if (name == "pStyle") {
        if (auto style = find_attribute(e, "val")) {
          if (auto level = heading_level_of_style(*style)) {
            para().heading = true;
            para().level = static_cast<std::uint8_t>(*level);
          }
        }
      }
    } else if (name == "br" || name == "cr") {
      para().run += "\n";
    } else if (name == "noBreakHyphen") {
      para().run += "\u2011";  // the hyphen the writer typed, not to be broken at
    } else if (name == "tab") {
      para().run += "\t";
    } else if (name == "blip") {
      picture(e);
    } else if (name == "footnoteReference" || name == "endnoteReference") {
      ctx_.dropped.push_back(DroppedKind::footnote);
    }
  }

  void end(std::string_view name) {
    if (name == "t") {
      in_t_ = false;
    } else if (name == "pPr") {
      in_ppr_ = false;
    } else if (name == "rPr") {
      in_rpr_ = false;
    } else if (name == "r") {
      OpenParagraph& p = para();
      // A run becomes one inline at its end, when its text and format are both complete; exchange
      // leaves the run empty, so the text is not added twice.
      if (!p.run.empty()) target().push_back(formatted_run(std::exchange(p.run, {}), p.format));
    } else if (name == "hyperlink") {
      if (link_ && link_->url) {
        OpenLink link = std::move(*link_);
        link_.reset();
        // The finished link goes into the paragraph as one inline that holds everything gathered
        // since its start tag.
        para().inlines.push_back(Inline::link(std::move(*link.url), std::move(link.inlines)));
      }
      link_.reset();
    } else if (name == "p" && !open_.empty()) {
      // Entries are added as paragraphs end, so a text box's paragraphs come before the paragraph
      // that contains them.
      OpenParagraph p = std::move(open_.back());
      open_.pop_back();
      // Heading wins over list, so a numbered heading stays a heading. Only a plain paragraph is
      // dropped for having no inlines.
      if (p.heading) {
        entries_.push_back({Block::heading(p.level, std::move(p.inlines)), false});
      } else if (p.list) {
        entries_.push_back({Block::paragraph(std::move(p.inlines)), true});
      } else if (!p.inlines.empty()) {
        entries_.push_back({Block::paragraph(std::move(p.inlines)), false});
      }
    }
  }

  void picture(const XmlEvent& e) {
    auto id = find_attribute(e, "embed");
    if (!id) return;
    auto it = rels_.find(*id);
    if (it == rels_.end()) return;
    // target() puts a picture that stands inside a resolved link into that link.
    if (auto image = load_package_image(zip_, part_of_target(it->second), ctx_)) target().push_back(std::move(*image));
  }

  // Neighbouring list entries are gathered into one list and any other entry closes it: item,
  // item, paragraph, item gives a list of two, the paragraph and a list of one. The blocks are
  // moved out of entries_, so this can run only once.
  std::vector<Block> entries_to_blocks() {
    std::vector<Block> blocks;
    std::vector<ListItem> items;
    auto close_list = [&] {
      if (!items.empty()) blocks.push_back(Block::list(false, std::exchange(items, {})));
    };
    for (Entry& entry : entries_) {
      if (entry.list) {
        items.push_back(ListItem{{std::move(entry.block)}});
        continue;
      }
      close_list();
      blocks.push_back(std::move(entry.block));
    }
    // A list that ends the document has no entry after it to close it.
    close_list();
    return blocks;
  }

  // Borrowed: the archive must outlive the reader.
  const MemoryZip& zip_;
  Relationships rels_;
  ReaderContext ctx_;
  std::size_t depth_ = 0;
  // Depth of the element being skipped; empty while content is read.
  std::optional<std::size_t> skip_from_;
  bool in_ppr_ = false, in_rpr_ = false, in_t_ = false;
  std::vector<OpenParagraph> open_;
  std::optional<OpenLink> link_;
  std::vector<Entry> entries_;
};

}  // namespace

std::expected<ConvertedDoc, ConvertError> docx_to_markdown(std::string_view bytes) {
  auto zip = MemoryZip::open(bytes);
  if (!zip) return std::unexpected(ConvertError::invalid("docx", zip.error()));
  auto document = zip->read("word/document.xml");
  // Three outcomes are told apart: a failed read is an I/O error, an archive without the entry is
  // an invalid file, and otherwise the bytes are there.
  if (!document) {
    const auto why = document.error() == kEntryTooLarge ? std::errc::file_too_large : std::errc::io_error;
    return std::unexpected(ConvertError::io(std::make_error_code(why)));
  }
  if (!*document) return std::unexpected(ConvertError::invalid("docx", "missing word/document.xml"));
  // Checked before parsing, so the reader's text and names are known to be valid UTF-8.
  if (!util_io::is_valid_utf8(**document)) {
    return std::unexpected(ConvertError::io(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  return DocumentReader(*zip, read_relationships(*zip)).run(**document);
}

}  // namespace velmora::import_service

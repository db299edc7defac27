/*
 * Reads the main part of a DOCX package into import nodes in two passes. docx_paragraphs walks the
 * XML events once and gives a flat list of paragraphs whose text is already escaped Markdown, with
 * heading levels taken from their style ids. docx_sections_to_nodes then cuts that list at each
 * level 1 heading and makes one document per section. read_docx_source opens the archive, checks
 * the part and runs both passes, handing the first failure back to its caller.
 */
#include <fmt/format.h>

#include "markdown_escape.hpp"
#include "text_util.hpp"
#include "velmora/import-service/docx.hpp"
#include "velmora/import-service/import_source.hpp"
#include "velmora/import-service/xml_reader.hpp"
#include "velmora/import-service/zip_reader.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

// An element without a value attribute counts as on, so a bare <w:b/> means bold. The comparison
// is exact: "False" would not switch it off.
bool docx_toggle_off(const XmlEvent& element) {
  for (const XmlAttribute& a : element.attributes) {
    if (a.key == "w:val" || a.key == "val") {
      return a.value == "0" || a.value == "off" || a.value == "none" || a.value == "false";
    }
  }
  return false;
}

// Collects all the digits after "heading", wherever they stand, and clamps the result to 1 to 6:
// "Heading 2" gives 2, "heading9" gives 6 and "Heading0" gives 1. A bare "heading" gives none.
std::optional<int> heading_level_of_style(std::string_view style_id) {
  const std::string lower = lower_unicode(style_id);
  if (lower == "title") return 1;
  if (lower.size() <= 7 || !lower.starts_with("heading")) return std::nullopt;
  unsigned number = 0;
  bool any = false;
  std::size_t pos = 7;
  while (pos < lower.size()) {
    const char32_t cp = util_io::next_code_point(lower, pos);
    if (cp >= U'0' && cp <= U'9') {
      any = true;
      number = number * 10 + static_cast<unsigned>(cp - U'0');
      // Stopping here also keeps a long row of digits from overflowing the number.
      if (number > 255) return std::nullopt;
    }
  }
  if (!any) return std::nullopt;
  if (number == 0) return 1;
  return number > 6 ? 6 : static_cast<int>(number);
}

namespace {

// The heading level a pStyle value gives, 0 for none, -1 without a value.
int style_heading_level(const XmlEvent& element) {
  for (const XmlAttribute& a : element.attributes) {
    if (a.key == "val" || a.key == "w:val") return heading_level_of_style(util_io::utf8_lossy(a.value)).value_or(0);
  }
  return -1;
}

}  // namespace

std::expected<std::vector<DocxParagraph>, ImportError> docx_paragraphs(std::string_view xml) {
  std::vector<DocxParagraph> paragraphs;
  bool in_ppr = false, in_rpr = false, in_run = false, in_t = false;
  std::string run_text;
  bool bold = false, italic = false;
  DocxParagraph pending;
  // A paragraph inside an open one (a text box in a drawing) is read on its own and placed
  // first; the outer paragraph, its run included, goes on after it with none of its words lost.
  struct Outer {
    DocxParagraph pending;
    std::string run_text;
    bool bold, italic, in_ppr, in_rpr, in_run, in_t;
  };
  std::vector<Outer> outer;
  bool in_p = false;
  std::size_t skipping = 0;  // depth inside a fallback: the same content as its choice, read once
  XmlReader reader(xml, XmlOptions{true});
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(ImportError::parse(fmt::format("docx xml: {}", event.error().message)));
    if (event->kind == XmlEventKind::eof) break;
    std::string_view name = xml_local_name(event->name);
    // The depth starts at 1 for the fallback itself, and its own end tag brings it back to 0 here,
    // so the switch never sees that tag. Empty elements leave the depth alone, as they have no end
    // event.
    if (skipping > 0) {
      if (event->kind == XmlEventKind::start) ++skipping;
      if (event->kind == XmlEventKind::end) --skipping;
      continue;
    }
    switch (event->kind) {
      case XmlEventKind::start:
        if (name == "Fallback") {
          skipping = 1;
        } else if (name == "p") {
          // The state is copied before the reset below, and the order of the values must match the
          // members of Outer.
          if (in_p) outer.push_back({pending, run_text, bold, italic, in_ppr, in_rpr, in_run, in_t});
          in_p = true;
          pending = DocxParagraph{};
          run_text.clear();
          bold = italic = in_ppr = in_rpr = in_run = in_t = false;
        } else if (name == "pPr") in_ppr = true;
        else if (name == "rPr") in_rpr = true;
        else if (name == "r") {
          // Clearing the emphasis here keeps formatting seen before the run, such as an rPr within
          // the pPr, from reaching the run's text.
          run_text.clear();
          bold = italic = false;
          in_run = true;
        } else if (name == "t") in_t = true;
        break;
      case XmlEventKind::end:
        if (name == "pPr") in_ppr = false;
        else if (name == "rPr") in_rpr = false;
        else if (name == "t") in_t = false;
        else if (name == "r") {
          if (!run_text.empty()) {
            // A run of nothing but white space is added without marks, because asterisks round
            // blanks are not emphasis in Markdown.
            if (trim_ws(run_text).empty()) {
              pending.text += run_text;
            } else {
              // Escaping comes before wrapping, or the added asterisks would be escaped too. A
              // bold and italic "word" becomes "***word***".
              std::string text = escape_markdown_text(run_text);
              if (bold) text = "**" + text + "**";
              if (italic) text = "*" + text + "*";
              pending.text += text;
            }
          }
          in_run = false;
        } else if (name == "p") {
          DocxParagraph done = pending;
          done.text = std::string(trim_ws_end(pending.text));
          if (!done.heading) {
            // Typed indentation (a tab before the first line) would read as a code block.
            auto [indent, rest] = tidy_markdown_paragraph(std::move(done.text));
            // The line start is escaped without its indent, so that the first real characters are
            // the ones examined; the indent is put back in front.
            done.text = indent + escape_markdown_line_start(std::move(rest));
          }
          paragraphs.push_back(std::move(done));
          if (outer.empty()) {
            in_p = false;
          } else {
            Outer& o = outer.back();
            pending = std::move(o.pending);
            run_text = std::move(o.run_text);
            // With the flags restored, the outer run carries on collecting, and its end tag later
            // wraps the whole run text in the outer run's own emphasis.
            bold = o.bold, italic = o.italic, in_ppr = o.in_ppr, in_rpr = o.in_rpr, in_run = o.in_run, in_t = o.in_t;
            outer.pop_back();
          }
        }
        break;
      case XmlEventKind::empty:
        if (in_rpr && name == "b") bold = !docx_toggle_off(*event);
        else if (in_rpr && name == "i") italic = !docx_toggle_off(*event);
        else if (in_ppr && name == "pStyle") {
          int level = style_heading_level(*event);
          // Both 0 (a style that is no heading) and -1 (no value) leave the paragraph as it was.
          if (level > 0) {
            pending.heading = true;
            pending.level = level;
          }
        } else if (in_run && name == "tab") run_text.push_back('\t');
        else if (in_run && (name == "br" || name == "cr")) run_text.push_back('\n');
        else if (in_run && name == "noBreakHyphen") run_text += "\u2011";  // part of the word
        break;
      case XmlEventKind::text:
        // Text outside a t element, such as the white space between tags or a field's
        // instructions, is not part of the paragraph's words.
        if (in_t) run_text += event->text;
        break;
      case XmlEventKind::eof: break;
    }
  }
  return paragraphs;
}

// Only the first section can lack a title, as each later one is opened by a level 1 heading. With
// the default name "Book", the paragraphs "Intro", heading "One", "Text" give two documents, "Book
// 1" and "One".
std::vector<ImportNode> docx_sections_to_nodes(const std::vector<DocxParagraph>& paragraphs,
                                               std::string_view default_name) {
  struct Section {
    std::optional<std::string> title;
    std::string content;
  };
  std::vector<Section> sections;
  Section current;
  auto close = [&] {
    // A titled section is kept even without content, while an untitled one needs some text.
    if (current.title || !trim_ws(current.content).empty()) sections.push_back(std::move(current));
    // A moved-from optional still holds a value, so without this reset the next section would seem
    // to have a title.
    current = Section{};
  };
  for (const DocxParagraph& p : paragraphs) {
    if (p.heading && p.level == 1) {
      close();
      current.title = heading_title(p.text);
      continue;
    }
    std::string piece = p.heading ? std::string(static_cast<std::size_t>(p.level), '#') + " " + p.text : p.text;
    // Blank paragraphs at the start of a section leave the content empty and add no separator.
    if (!current.content.empty()) current.content += "\n\n" + piece;
    else current.content = std::move(piece);
  }
  close();
  std::vector<ImportNode> nodes;
  // A document without any text still yields one empty node, so the result is never an empty list.
  if (sections.empty()) {
    nodes.push_back(import_document(std::string(default_name), ""));
  } else if (sections.size() == 1 && !sections[0].title) {
    nodes.push_back(import_document(std::string(default_name), sections[0].content));
  } else {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      std::string title = sections[i].title ? *sections[i].title : fmt::format("{} {}", default_name, i + 1);
      nodes.push_back(import_document(std::move(title), std::string(trim_ws(sections[i].content))));
    }
  }
  return nodes;
}

std::expected<ImportedProject, ImportError> read_docx_source(const std::filesystem::path& path,
                                                             std::string_view default_name) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto entry = zip->read("word/document.xml");
  if (!entry) return std::unexpected(entry.error());
  // A failed read was returned above; here the read worked but the archive has no such entry.
  if (!*entry) return std::unexpected(ImportError::parse("docx: missing word/document.xml"));
  // Checked ahead of parsing, so one malformed byte refuses the whole document.
  if (!util_io::is_valid_utf8(**entry)) {
    return std::unexpected(ImportError::io(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  auto paragraphs = docx_paragraphs(**entry);
  if (!paragraphs) return std::unexpected(paragraphs.error());
  return ImportedProject{std::string(default_name), docx_sections_to_nodes(*paragraphs, default_name)};
}

}  // namespace velmora::import_service

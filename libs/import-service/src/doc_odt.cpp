// The ODT reader: content.xml read twice, first for the automatic text and list styles, then
// for the body. Formats of spans replace the enclosing format; tables are dropped and reported.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

#include "doc_package.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace {

using LevelMap = std::map<std::uint8_t, bool>;  // level → numbered

// Lists nested deeper than this are read into the last item of the deepest kept one: the
// emitter and the block tree recurse once per level, and a hostile file must not exhaust the
// stack.
constexpr std::size_t kMaxListDepth = 256;

// Filled by read_styles and looked up by style name in BodyReader. In a LevelMap, true stands for
// a numbered level and false for a bulleted one.
struct Styles {
  std::map<std::string, TextFormat> text;
  std::map<std::string, LevelMap> lists;
};

// The whole text must be a number from 0 to 255: "2a", "-1", "256" and empty text all give
// nothing, and the caller picks the fallback.
std::optional<std::uint8_t> parse_u8(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// The number of spaces a space element stands for: its count, 1 when missing or not a number
// (a corrupt count cannot make the text grow without bound).
std::size_t parse_count(const std::optional<std::string>& text) {
  if (!text) return 1;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value == 0) return 1;
  // A readable count is capped, so "5000" gives 1024 spaces; one too large for unsigned has
  // already given 1 above.
  return std::min<std::size_t>(value, 1024);
}

std::expected<Styles, ConvertError> read_styles(std::string_view xml) {
  Styles styles;
  // These variables describe the style element now open; properties met later in the stream are
  // filed under the name remembered here.
  std::optional<std::string> style_name;
  bool text_style = false;
  std::optional<std::string> list_name;
  bool in_list_style = false;
  LevelMap levels;
  XmlReader reader(xml, XmlOptions{true});
  while (true) {
    auto event = reader.next();
    if (!event) return std::unexpected(ConvertError::invalid("odt", fmt::format("styles xml: {}", event.error().message)));
    if (event->kind == XmlEventKind::eof) break;
    const std::string_view name = xml_local_name(event->name);
    const bool opening = event->kind == XmlEventKind::start || event->kind == XmlEventKind::empty;
    if (name == "style") {
      if (event->kind == XmlEventKind::start) {
        style_name = find_attribute(*event, "name");
        text_style = find_attribute(*event, "family") == "text";
      } else {
        // Both an end tag and a self-closed style land here. The latter has no properties, so
        // nothing may stay open for it.
        style_name.reset();
        text_style = false;
      }
    } else if (name == "text-properties" && opening && text_style) {
      // The format starts out plain, so a property that is absent counts as off. Any line-through
      // style other than "none" is a strike.
      TextFormat format;
      format.bold = find_attribute(*event, "font-weight") == "bold";
      const auto style = find_attribute(*event, "font-style");
      format.italic = style == "italic" || style == "oblique";
      const auto line = find_attribute(*event, "text-line-through-style");
      format.strike = line && *line != "none";
      if (style_name) styles.text[*style_name] = format;
    } else if (name == "list-style") {
      if (event->kind == XmlEventKind::start) {
        list_name = find_attribute(*event, "name");
        in_list_style = true;
        levels.clear();
      } else if (event->kind == XmlEventKind::empty) {
        // A list style without levels is still recorded; lists using it find no level and stay
        // bulleted.
        if (auto n = find_attribute(*event, "name")) styles.lists[*n] = {};
      } else {
        // The levels are stored only at the end tag, once all are gathered; the next list-style
        // start clears them.
        if (list_name) styles.lists[*list_name] = levels;
        list_name.reset();
        in_list_style = false;
      }
    } else if (in_list_style && opening && (name == "list-level-style-number" || name == "list-level-style-bullet")) {
      // A missing or unreadable level counts as level 1.
      levels[parse_u8(find_attribute(*event, "level")).value_or(1)] = name == "list-level-style-number";
    }
  }
  return styles;
}

// Turns the event stream into blocks. Text gathers in run_, flush moves it as a formatted inline
// to target(), and the end of a paragraph or heading makes a block that place() puts in the open
// list or the document. The state is not reset between runs, so each document needs its own
// reader. The styles and the zip are held by reference and must outlive it.
class BodyReader {
 public:
  BodyReader(const Styles& styles, const MemoryZip& zip) : styles_(styles), zip_(zip) {}

  std::expected<ConvertedDoc, ConvertError> run(std::string_view xml) {
    XmlReader reader(xml, XmlOptions{true});
    while (true) {
      auto event = reader.next();
      if (!event) return std::unexpected(ConvertError::invalid("odt", fmt::format("content xml: {}", event.error().message)));
      if (event->kind == XmlEventKind::eof) break;
      const std::string_view name = xml_local_name(event->name);
      // Nothing is read until the start of an element with the local name "text", but depth_ is
      // kept from the first element on. If that element is self-closed, no body is entered.
      if (!in_body_) {
        if (event->kind == XmlEventKind::start) ++depth_;
        if (event->kind == XmlEventKind::end && depth_ > 0) --depth_;
        if ((event->kind == XmlEventKind::start || event->kind == XmlEventKind::empty) && name == "text") {
          in_body_ = event->kind == XmlEventKind::start;
        }
        continue;
      }
      if (skip_from_) {
        if (event->kind == XmlEventKind::start) ++depth_;
        if (event->kind == XmlEventKind::end) {
          // The depth is compared before it is lowered: a table opened at depth 5 sets skip_from_
          // to 5, its rows and cells go to 6 and beyond, and only its own end tag arrives with
          // depth_ at 5 again.
          if (depth_ == *skip_from_) skip_from_.reset();
          --depth_;
        }
        continue;
      }
      switch (event->kind) {
        // The depth is raised first because start() may store it in skip_from_ as the depth of
        // this very element.
        case XmlEventKind::start: ++depth_; start(name, *event); break;
        case XmlEventKind::empty: empty(name, *event); break;
        case XmlEventKind::text:
          // Text outside a paragraph or heading, such as white space between elements, is dropped.
          if (!open_.empty()) run_ += event->text;
          break;
        case XmlEventKind::end:
          end(name);
          if (depth_ > 0) --depth_;
          break;
        case XmlEventKind::eof: break;
      }
    }
    return finish_document(std::move(blocks_), ctx_);
  }

 private:
  struct OpenBlock {
    bool heading = false;
    std::uint8_t level = 1;
    std::vector<Inline> inlines;
  };
  struct OpenList {
    std::optional<std::string> style;
    bool numbered = false;
    std::vector<ListItem> items;
  };
  // Without a url the link is not built, and its text goes straight into the paragraph.
  struct OpenLink {
    std::optional<std::string> url;
    std::vector<Inline> inlines;
  };

  std::vector<Inline>& target() {
    // A link with an address comes before the open paragraph, so its inlines gather apart until
    // the link ends.
    if (link_open_ && link_.url) return link_.inlines;
    static std::vector<Inline> nowhere;
    if (open_.empty()) {
      nowhere.clear();
      return nowhere;
    }
    return open_.back().inlines;
  }

  // Uses the format and target in force at the moment of the call, so it has to run before either
  // changes; called later, the text would take the wrong format or land in the wrong place.
  void flush() {
    if (run_.empty()) return;
    target().push_back(formatted_run(std::exchange(run_, {}), format_));
  }

  // Blocks go to the last item of the innermost open list, or to the document when no list is
  // open.
  void place(Block block) {
    if (!lists_.empty()) {
      auto& items = lists_.back().items;
      // Content that comes before any list-item gets an item of its own, since back() needs one.
      if (items.empty()) items.emplace_back();
      items.back().blocks.push_back(std::move(block));
    } else {
      blocks_.push_back(std::move(block));
    }
  }

  // A paragraph inside an open one (a note body, a frame's text) is read as its own block and
  // placed after the outer one, which goes on gathering: none of the writer's text is lost.
  void open_block(bool heading, std::uint8_t level) {
    if (!open_.empty()) flush();
    open_.push_back(OpenBlock{heading, level, {}});
  }

  void start(std::string_view name, const XmlEvent& e) {
    if (name == "p") {
      open_block(false, 1);
    } else if (name == "h") {
      const auto level = parse_u8(find_attribute(e, "outline-level"));
      // A heading without a readable outline level becomes a plain paragraph; level 0 is raised to
      // 1 and levels above 6 become 6.
      if (!level) {
        open_block(false, 1);
      } else {
        open_block(true, *level == 0 ? 1 : (*level > 6 ? 6 : *level));
      }
    } else if (name == "span") {
      flush();
      // The format is saved for each span, even one without a known style, so that every span end
      // has its own entry to restore.
      saved_formats_.push_back(format_);
      if (auto style = find_attribute(e, "style-name")) {
        if (auto it = styles_.text.find(*style); it != styles_.text.end()) format_ = it->second;
      }
    } else if (name == "a") {
      // Text before the link is moved out first, or it would become part of the link.
      flush();
      link_open_ = true;
      link_.url = find_attribute(e, "href");
      link_.inlines.clear();
    } else if (name == "list") {
      if (lists_.size() >= kMaxListDepth) {
        // With 256 lists open, the next one is only counted, so that its end tag can be matched in
        // end().
        ++unopened_lists_;
        return;
      }
      OpenList list;
      list.style = find_attribute(e, "style-name");
      // An inner list that names no style takes that of the list around it, looked up at its own
      // level.
      if (!list.style && !lists_.empty()) list.style = lists_.back().style;
      // Levels count from 1, so the outermost list is level 1. The cap matters at 255 open lists,
      // where 256 would wrap to 0 in eight bits.
      const auto level = static_cast<std::uint8_t>(std::min<std::size_t>(lists_.size() + 1, 255));
      if (list.style) {
        if (auto it = styles_.lists.find(*list.style); it != styles_.lists.end()) {
          // A level the style does not define falls back to level 1; if that is missing too, the
          // list stays bulleted.
          if (auto at = it->second.find(level); at != it->second.end()) {
            list.numbered = at->second;
          } else if (auto first = it->second.find(1); first != it->second.end()) {
            list.numbered = first->second;
          }
        }
      }
      lists_.push_back(std::move(list));
    } else if (name == "list-item") {
      // Items of uncounted levels are not opened while lists past the limit are being read, so
      // their paragraphs join the current item of the deepest kept list.
      if (!lists_.empty() && unopened_lists_ == 0) lists_.back().items.emplace_back();
    } else if (name == "table") {
      ctx_.dropped.push_back(DroppedKind::table);
      skip_from_ = depth_;
    } else if (name == "tracked-changes") {
      // The text of tracked deletions, kept here apart from the body: read, it would stand at
      // the top of the entry as if never deleted.
      skip_from_ = depth_;
    } else if (name == "note-citation") {
      // A note's number or mark, read as text, would fuse with the word it follows; the note's
      // body is kept after its paragraph.
      skip_from_ = depth_;
    }
  }

  // Handles self-closed elements. Names not listed, an empty paragraph among them, leave nothing
  // behind.
  void empty(std::string_view name, const XmlEvent& e) {
    if (name == "line-break") {
      run_ += "\n";
    } else if (name == "tab") {
      // Spaces and tabs written as elements stand between words: without them words run together.
      run_ += "\t";
    } else if (name == "s") {
      run_.append(parse_count(find_attribute(e, "c")), ' ');
    } else if (name == "image") {
      auto href = find_attribute(e, "href");
      if (!href) return;
      // The leading "./" is cut to get the part's name inside the package: "./Pictures/a.png"
      // becomes "Pictures/a.png".
      std::string_view part(*href);
      while (part.starts_with("./")) part.remove_prefix(2);
      if (auto image = load_package_image(zip_, std::string(part), ctx_)) target().push_back(std::move(*image));
    }
  }

  void end(std::string_view name) {
    if (name == "a") {
      flush();
      if (link_open_ && link_.url) {
        // Closed before target() is called, so that the finished link goes into the paragraph and
        // not into its own inlines.
        link_open_ = false;
        target().push_back(Inline::link(std::move(*link_.url), std::move(link_.inlines)));
      }
      link_open_ = false;
      link_ = {};
    } else if ((name == "p" || name == "h") && !open_.empty()) {
      // The last run must be moved while the block is still on the stack; after the pop it would
      // go to the block around it.
      flush();
      OpenBlock block = std::move(open_.back());
      open_.pop_back();
      Block done = block.heading ? Block::heading(block.level, std::move(block.inlines))
                                 : Block::paragraph(std::move(block.inlines));
      if (!open_.empty()) {
        // An inner block waits until the outermost one closes. Blocks kept this way follow it in
        // the order in which they ended.
        nested_.push_back(std::move(done));
        return;
      }
      place(std::move(done));
      for (Block& inner : nested_) place(std::move(inner));
      nested_.clear();
    } else if (name == "list" && unopened_lists_ > 0) {
      // This case has to come before the next one, or the end of a list that was only counted
      // would close the deepest kept list.
      --unopened_lists_;
    } else if (name == "list" && !lists_.empty()) {
      OpenList list = std::move(lists_.back());
      // The list is taken off the stack before it is placed, so it lands in the current item of
      // its parent, or in the document if it was the outermost.
      lists_.pop_back();
      place(Block::list(list.numbered, std::move(list.items)));
    } else if (name == "span") {
      // The span's text is moved out while its format still holds; only then does the enclosing
      // one return. A span end without a saved format falls back to plain.
      flush();
      if (saved_formats_.empty()) {
        format_ = {};
      } else {
        format_ = saved_formats_.back();
        saved_formats_.pop_back();
      }
    }
  }

  const Styles& styles_;
  const MemoryZip& zip_;
  ReaderContext ctx_;
  bool in_body_ = false;
  // The number of elements now open, the current one included.
  std::size_t depth_ = 0;
  // The depth of the element being skipped; empty while content is being read.
  std::optional<std::size_t> skip_from_;
  // A stack with the innermost block last; it is deeper than one only while a paragraph lies
  // inside another.
  std::vector<OpenBlock> open_;
  std::vector<Block> nested_;  // blocks read inside the open one, placed after it
  std::string run_;
  TextFormat format_;
  std::vector<TextFormat> saved_formats_;
  bool link_open_ = false;
  OpenLink link_;
  std::vector<OpenList> lists_;
  std::size_t unopened_lists_ = 0;  // lists past kMaxListDepth, read into the deepest open item
  std::vector<Block> blocks_;
};

}  // namespace

// Opens the package, checks content.xml and reads it in two passes. The styles must be complete
// before the body is read, because spans and lists look them up as they open.
std::expected<ConvertedDoc, ConvertError> odt_to_markdown(std::string_view bytes) {
  auto zip = MemoryZip::open(bytes);
  if (!zip) return std::unexpected(ConvertError::invalid("odt", zip.error()));
  auto content = zip->read("content.xml");
  if (!content) {
    // An entry over the size limit is reported as such, apart from other read failures.
    const auto why = content.error() == kEntryTooLarge ? std::errc::file_too_large : std::errc::io_error;
    return std::unexpected(ConvertError::io(std::make_error_code(why)));
  }
  // A successful read can still hold nothing, which means the package has no such entry.
  if (!*content) return std::unexpected(ConvertError::invalid("odt", "missing content.xml"));
  // Text that is not valid UTF-8 is refused here, before either pass parses it, and is not
  // repaired.
  if (!util_io::is_valid_utf8(**content)) {
    return std::unexpected(ConvertError::io(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  auto styles = read_styles(**content);
  if (!styles) return std::unexpected(styles.error());
  return BodyReader(*styles, *zip).run(**content);
}

}  // namespace velmora::import_service

#include "velmora/import-service/html_blocks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "markdown_escape.hpp"
#include "text_util.hpp"
#include "velmora/import-service/css_emphasis.hpp"
#include "velmora/import-service/xml_reader.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace {

// Every run of White_Space (no-break space included) as one space.
std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp = util_io::next_code_point(text, pos);
    if (util_io::is_white_space(cp)) {
      if (!in_space) out.push_back(' ');
      in_space = true;
    } else {
      out.append(text.substr(start, pos - start));
      in_space = false;
    }
  }
  return out;
}

int heading_level(std::string_view name) {
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return name[1] - '0';
  return 0;
}

struct ListState {
  bool ordered = false;
  int counter = 0;
};

bool has_token(std::string_view list, std::string_view token) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find_first_of(" \t\n\r\f", pos);
    if (end == std::string_view::npos) end = list.size();
    if (iequals_ascii(list.substr(pos, end - pos), token)) return true;
    pos = end + 1;
  }
  return false;
}

bool is_css_type(const XmlEvent& element) {
  auto type = xml_attribute(element, "type");
  return !type || type->empty() || iequals_ascii(trim_ws(*type), "text/css");
}

// The raw text of a style element whose start tag is `element`: up to its end tag, taken from the
// input itself so that comment and CDATA markers round the rules do not hide them.
std::string_view style_element_text(std::string_view input, const XmlEvent& element) {
  const char* tag_end = element.name.data() + element.name.size();
  for (const XmlAttribute& a : element.attributes) {
    tag_end = std::max(tag_end, a.key.data() + a.key.size());
    if (a.value.data() != nullptr) tag_end = std::max(tag_end, a.value.data() + a.value.size());
  }
  std::size_t open_end = input.find('>', static_cast<std::size_t>(tag_end - input.data()));
  if (open_end == std::string_view::npos) return {};
  std::size_t close = input.find("</style", open_end);
  if (close == std::string_view::npos) return {};
  return input.substr(open_end + 1, close - open_end - 1);
}

// The rules of the page's style elements and linked stylesheets, in the page's order.
EmphasisSheet page_sheet(std::string_view text, const LinkedStylesheet* linked) {
  EmphasisSheet sheet;
  XmlReader reader(text, XmlOptions{false});
  while (true) {
    auto event = reader.next();
    if (!event || event->kind == XmlEventKind::eof) break;
    if (event->kind != XmlEventKind::start && event->kind != XmlEventKind::empty) continue;
    std::string_view name = xml_local_name(event->name);
    if (name == "style" && event->kind == XmlEventKind::start && is_css_type(*event)) {
      sheet.add(style_element_text(text, *event));
    } else if (name == "link" && linked != nullptr && *linked) {
      auto rel = xml_attribute(*event, "rel");
      auto href = xml_attribute(*event, "href");
      if (!rel || !href || !has_token(*rel, "stylesheet") || has_token(*rel, "alternate") || !is_css_type(*event)) {
        continue;
      }
      if (auto css = (*linked)(*href)) sheet.add(*css);
    }
  }
  return sheet;
}

// Elements written without an end tag in HTML: a style frame for one would never be closed.
bool is_void_element(std::string_view name) {
  static constexpr std::array<std::string_view, 14> names = {"area", "base", "br", "col", "embed", "hr", "img",
                                                             "input", "link", "meta", "param", "source",
                                                             "track", "wbr"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_code_element(std::string_view name) { return iequals_ascii(name, "script") || iequals_ascii(name, "style"); }

class Converter {
 public:
  explicit Converter(EmphasisSheet sheet) : sheet_(std::move(sheet)) {}

  std::vector<ImportBlock> run(std::string_view text) {
    XmlReader reader(text, XmlOptions{false});
    while (true) {
      auto event = reader.next();
      if (!event || event->kind == XmlEventKind::eof) break;
      std::string_view name = xml_local_name(event->name);
      switch (event->kind) {
        case XmlEventKind::start:
          if (is_code_element(name)) in_code_ = true;
          start(name);
          close_implied(name);
          push_frame(name, *event);
          after_tag_ = pending_.size();
          break;
        case XmlEventKind::end:
          if (is_code_element(name)) in_code_ = false;
          end(name);
          pop_frame(name);
          after_tag_ = pending_.size();
          break;
        case XmlEventKind::empty: empty(name); after_tag_ = pending_.size(); break;
        case XmlEventKind::text: if (in_body_ && !in_code_) add_text(event->text); break;
        case XmlEventKind::eof: break;
      }
    }
    flush();
    return std::move(blocks_);
  }

 private:
  // Emphasis from CSS. Each open element has a frame; a frame that sets a property (on, or off
  // for "normal") rules the text inside it, except that emphasis tags opened inside an "off"
  // frame still count. Tag counters stay as they are for everything else.
  struct Frame {
    std::string_view name;
    EmphasisStyle style;
    int italic_at = 0;  // the tag counters when the element opened
    int bold_at = 0;
    int italic_from = -1;  // the innermost frame, this one included, that sets the property
    int bold_from = -1;
  };
  // Deeper nesting than this is no manuscript; its styles are not followed.
  static constexpr std::size_t max_frames = 1024;

  void push_frame(std::string_view name, const XmlEvent& element) {
    if (is_void_element(name) || frames_.size() >= max_frames) return;
    EmphasisStyle style;
    // A heading is set off already; converters write the reader's bold for it as a class.
    if (heading_level(name) == 0) {
      if (auto classes = xml_attribute(element, "class"); classes && !sheet_.empty()) {
        style = sheet_.match(name, *classes);
      }
      if (auto inline_style = xml_attribute(element, "style")) {
        EmphasisStyle own = parse_emphasis_declarations(*inline_style);
        if (own.italic != Emphasis::unset) style.italic = own.italic;
        if (own.bold != Emphasis::unset) style.bold = own.bold;
      }
    }
    int index = static_cast<int>(frames_.size());
    Frame frame{name, style, italic_, bold_, -1, -1};
    frame.italic_from = style.italic != Emphasis::unset ? index : (frames_.empty() ? -1 : frames_.back().italic_from);
    frame.bold_from = style.bold != Emphasis::unset ? index : (frames_.empty() ? -1 : frames_.back().bold_from);
    frames_.push_back(frame);
  }

  // HTML's own closing without end tags: a new paragraph or block ends an open paragraph, a new
  // list item an open item of the same list.
  void close_implied(std::string_view name) {
    static constexpr std::array<std::string_view, 12> ends_paragraph = {
        "p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "blockquote", "div", "table"};
    static constexpr std::array<std::string_view, 9> holds_paragraph = {
        "div", "blockquote", "li", "td", "th", "body", "section", "article", "aside"};
    auto in = [](const auto& names, std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    std::string_view target = name == "li" ? "li" : (in(ends_paragraph, name) ? "p" : "");
    if (target.empty()) return;
    for (std::size_t i = frames_.size(); i > 0; --i) {
      std::string_view open = frames_[i - 1].name;
      if (open == target) {
        frames_.resize(i - 1);
        return;
      }
      if (target == "li" ? (open == "ul" || open == "ol") : in(holds_paragraph, open)) return;
    }
  }

  // An end tag closes the innermost open element of its name and whatever was left open in it.
  void pop_frame(std::string_view name) {
    for (std::size_t i = frames_.size(); i > 0; --i) {
      if (frames_[i - 1].name == name) {
        frames_.resize(i - 1);
        return;
      }
    }
  }

  bool emphasised(int counter, int Frame::*from, Emphasis EmphasisStyle::*property, int Frame::*at) const {
    int index = frames_.empty() ? -1 : frames_.back().*from;
    if (index < 0) return counter > 0;
    const Frame& frame = frames_[static_cast<std::size_t>(index)];
    return frame.style.*property == Emphasis::on || counter > frame.*at;
  }
  bool italic() const { return emphasised(italic_, &Frame::italic_from, &EmphasisStyle::italic, &Frame::italic_at); }
  bool bold() const { return emphasised(bold_, &Frame::bold_from, &EmphasisStyle::bold, &Frame::bold_at); }

  void flush() {
    std::string_view trimmed = trim_ws(pending_);
    if (!trimmed.empty()) blocks_.push_back(ImportBlock{std::string(trimmed), heading_, level_});
    pending_.clear();
    text_start_ = 0;
  }

  void start(std::string_view name) {
    if (name == "b" || name == "strong") ++bold_;
    else if (name == "i" || name == "em") ++italic_;
    else if (name == "p" || name == "blockquote") {
      flush();
      heading_ = false;
    } else if (int level = heading_level(name); level > 0) {
      flush();
      heading_ = true;
      level_ = level;
    } else if (name == "li") {
      flush();
      heading_ = false;
      if (!lists_.empty() && lists_.back().ordered) {
        pending_ += fmt::format("{}. ", ++lists_.back().counter);
      } else {
        pending_ += "- ";
      }
      text_start_ = pending_.size();
    } else if (name == "ol" || name == "ul") {
      lists_.push_back(ListState{name == "ol", 0});
    } else if (name == "br" || name == "hr") {
      empty(name);  // HTML writes them without the slash; a start is the whole element
    } else if (name == "head") {
      in_body_ = false;
    } else if (name == "body") {
      in_body_ = true;
    }
  }

  void end(std::string_view name) {
    if (name == "b" || name == "strong") bold_ = bold_ > 0 ? bold_ - 1 : 0;
    else if (name == "i" || name == "em") italic_ = italic_ > 0 ? italic_ - 1 : 0;
    else if (name == "p" || name == "li" || heading_level(name) > 0) {
      flush();
      heading_ = false;
    } else if (name == "ol" || name == "ul") {
      if (!lists_.empty()) lists_.pop_back();
    } else if (name == "head") {
      in_body_ = true;
    } else if (name == "blockquote") {
      std::string_view trimmed = trim_ws(pending_);
      if (!trimmed.empty()) blocks_.push_back(ImportBlock{fmt::format("> {}", trimmed), false, level_});
      pending_.clear();
      text_start_ = 0;
    }
  }

  void empty(std::string_view name) {
    if (name == "hr") {
      flush();
      blocks_.push_back(ImportBlock{"---", false, level_});
    } else if (name == "br") {
      pending_.push_back('\n');
    }
  }

  void add_text(std::string_view text) {
    std::string collapsed = collapse_white_space(text);
    std::string_view trimmed = trim_ws(collapsed);
    if (trimmed.empty()) {
      if (after_tag_ != 0) pending_ += collapsed;
      return;
    }
    std::string inner = escape_markdown_text(trimmed);
    const bool bold_text = bold(), italic_text = italic();
    // The first words of the block (after a list item's marker) or of a line after a break must
    // not read as a mark of their own.
    std::string_view line = std::string_view(pending_).substr(text_start_);
    if (const std::size_t nl = line.rfind('\n'); nl != std::string_view::npos) line.remove_prefix(nl + 1);
    if (!heading_ && !bold_text && !italic_text && trim_ws(line).empty()) {
      inner = escape_markdown_line_start(std::move(inner));
    }
    if (bold_text) inner = "**" + inner + "**";
    if (italic_text) inner = "*" + inner + "*";
    if (collapsed.front() == ' ') pending_.push_back(' ');
    pending_ += inner;
    if (collapsed.back() == ' ') pending_.push_back(' ');
  }

  EmphasisSheet sheet_;
  std::vector<Frame> frames_;
  std::vector<ImportBlock> blocks_;
  std::string pending_;
  bool heading_ = false;
  int level_ = 1;
  int bold_ = 0;
  int italic_ = 0;
  std::vector<ListState> lists_;
  bool in_body_ = true;
  bool in_code_ = false;  // inside a script or style element, whose text is never the page's
  std::size_t after_tag_ = 0;
  std::size_t text_start_ = 0;  // where the pending block's own text begins in pending_
};

}  // namespace

std::vector<ImportBlock> xhtml_to_markdown(std::string_view text) { return Converter(page_sheet(text, nullptr)).run(text); }

std::vector<ImportBlock> xhtml_to_markdown(std::string_view text, const LinkedStylesheet& linked) {
  return Converter(page_sheet(text, &linked)).run(text);
}

}  // namespace velmora::import_service

#include "velmora/import-service/html_blocks.hpp"

#include <fmt/format.h>

#include "text_util.hpp"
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

class Converter {
 public:
  std::vector<ImportBlock> run(std::string_view text) {
    XmlReader reader(text, XmlOptions{false});
    while (true) {
      auto event = reader.next();
      if (!event || event->kind == XmlEventKind::eof) break;
      std::string_view name = xml_local_name(event->name);
      switch (event->kind) {
        case XmlEventKind::start: start(name); after_tag_ = pending_.size(); break;
        case XmlEventKind::end: end(name); after_tag_ = pending_.size(); break;
        case XmlEventKind::empty: empty(name); after_tag_ = pending_.size(); break;
        case XmlEventKind::text: if (in_body_) add_text(event->text); break;
        case XmlEventKind::eof: break;
      }
    }
    flush();
    return std::move(blocks_);
  }

 private:
  void flush() {
    std::string_view trimmed = trim_ws(pending_);
    if (!trimmed.empty()) blocks_.push_back(ImportBlock{std::string(trimmed), heading_, level_});
    pending_.clear();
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
    } else if (name == "ol" || name == "ul") {
      lists_.push_back(ListState{name == "ol", 0});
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
    std::string inner(trimmed);
    if (bold_ > 0) inner = "**" + inner + "**";
    if (italic_ > 0) inner = "*" + inner + "*";
    if (collapsed.front() == ' ') pending_.push_back(' ');
    pending_ += inner;
    if (collapsed.back() == ' ') pending_.push_back(' ');
  }

  std::vector<ImportBlock> blocks_;
  std::string pending_;
  bool heading_ = false;
  int level_ = 1;
  int bold_ = 0;
  int italic_ = 0;
  std::vector<ListState> lists_;
  bool in_body_ = true;
  std::size_t after_tag_ = 0;
};

}  // namespace

std::vector<ImportBlock> xhtml_to_markdown(std::string_view text) { return Converter().run(text); }

}  // namespace velmora::import_service

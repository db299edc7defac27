#include "velmora/import-service/rtf.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "text_util.hpp"

namespace velmora::import_service {

char32_t windows1252_char(unsigned char byte) {
  static constexpr char32_t high[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (byte >= 0x80 && byte <= 0x9F) return high[byte - 0x80];
  return byte;
}

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class RtfConverter {
 public:
  explicit RtfConverter(std::string_view in) : in_(in) {}

  std::string run() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '{') {
        groups_.push_back({bold_, italic_});
        ++depth_;
        ++pos_;
      } else if (c == '}') {
        if (skipping_ && depth_ == skip_depth_) skipping_ = false;
        flush_run();
        if (!groups_.empty()) {
          std::tie(bold_, italic_) = groups_.back();
          groups_.pop_back();
        }
        if (depth_ > 0) --depth_;
        ++pos_;
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else if (c == '\\') {
        ++pos_;
        if (pos_ >= in_.size()) break;
        escape();
      } else {
        if (!skipping_) append_utf8(run_, windows1252_char(static_cast<unsigned char>(c)));
        ++pos_;
      }
    }
    flush_run();
    end_paragraph();
    std::string out;
    for (const std::string& p : paragraphs_) {
      if (p.empty()) continue;
      if (!out.empty()) out += "\n\n";
      out += p;
    }
    return out;
  }

 private:
  void start_skipping() {
    if (!skipping_) {
      skipping_ = true;
      skip_depth_ = depth_;
    }
  }

  void flush_run() {
    if (run_.empty()) return;
    if (trim_ws(run_).empty()) {
      paragraph_ += run_;
    } else {
      std::string text = std::move(run_);
      if (bold_) text = "**" + text + "**";
      if (italic_) text = "*" + text + "*";
      paragraph_ += text;
    }
    run_.clear();
  }

  void end_paragraph() {
    paragraphs_.emplace_back(trim_ws(paragraph_));
    paragraph_.clear();
  }

  // At the byte after a backslash.
  void escape() {
    char c = in_[pos_];
    if (c == '\'') {
      if (pos_ + 2 < in_.size()) {
        char h1 = in_[pos_ + 1], h2 = in_[pos_ + 2];
        if (is_hex(h1) && is_hex(h2)) {
          unsigned value = 0;
          std::from_chars(in_.data() + pos_ + 1, in_.data() + pos_ + 3, value, 16);
          if (!skipping_) append_utf8(run_, windows1252_char(static_cast<unsigned char>(value)));
        }
        pos_ += 3;
      } else {
        pos_ += 1;  // fewer than two bytes left: only the backslash and the quote
      }
      return;
    }
    if (c == '*') {
      start_skipping();
      ++pos_;
      return;
    }
    if (c == '\\' || c == '{' || c == '}') {
      if (!skipping_) run_.push_back(c);
      ++pos_;
      return;
    }
    if (!is_alpha(c)) {
      ++pos_;
      return;
    }
    control_word();
  }

  void control_word() {
    std::size_t start = pos_;
    while (pos_ < in_.size() && is_alpha(in_[pos_])) ++pos_;
    std::string_view word = in_.substr(start, pos_ - start);
    std::size_t param_start = pos_;
    if (pos_ < in_.size() && in_[pos_] == '-') ++pos_;
    std::size_t digits_start = pos_;
    while (pos_ < in_.size() && is_digit(in_[pos_])) ++pos_;
    std::optional<std::int32_t> param;
    if (pos_ > digits_start) {
      std::int32_t v = 0;
      auto [end, ec] = std::from_chars(in_.data() + param_start, in_.data() + pos_, v);
      if (ec == std::errc() && end == in_.data() + pos_) param = v;
    } else {
      pos_ = param_start;  // a lone "-" is no parameter
    }
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;

    static constexpr std::string_view destinations[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "rsidtbl", "generator", "datastore", "themedata"};
    for (std::string_view d : destinations) {
      if (word == d) {
        start_skipping();
        return;
      }
    }
    if (skipping_) return;
    if (word == "par" || word == "line") {
      flush_run();
      end_paragraph();
    } else if (word == "tab") {
      run_.push_back('\t');
    } else if (word == "b") {
      flush_run();
      bold_ = !param || *param != 0;
    } else if (word == "i") {
      flush_run();
      italic_ = !param || *param != 0;
    } else if (word == "u") {
      if (param) {
        std::int64_t cp = *param;
        if (cp < 0) cp += 65536;
        if (cp >= 0 && cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF)) append_utf8(run_, static_cast<char32_t>(cp));
      }
      skip_fallback();
    } else if (word == "uc") {
      if (param) uc_ = *param < 0 ? 0 : *param;
    }
  }

  void skip_fallback() {
    for (std::int32_t n = 0; n < uc_ && pos_ < in_.size(); ++n) {
      char c = in_[pos_];
      if (c == '{' || c == '}') return;
      if (c == '\\') {
        if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') {
          pos_ = std::min(in_.size(), pos_ + 4);
        } else {
          pos_ = std::min(in_.size(), pos_ + 2);
        }
      } else {
        ++pos_;
      }
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string run_;
  std::string paragraph_;
  std::vector<std::string> paragraphs_;
  bool bold_ = false;
  bool italic_ = false;
  std::vector<std::pair<bool, bool>> groups_;
  std::size_t depth_ = 0;
  bool skipping_ = false;
  std::size_t skip_depth_ = 0;
  std::int32_t uc_ = 1;
};

}  // namespace

std::string rtf_to_markdown(std::string_view rtf) { return RtfConverter(rtf).run(); }

}  // namespace velmora::import_service

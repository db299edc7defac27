/*
 * Converts RTF to Markdown in one pass over the bytes. Text gathers in a run of one style; a
 * change of style or the end of a group flushes the run, escaped and marked, into the current
 * paragraph, and paragraph ends move that to a list joined by blank lines. Braces save and restore
 * bold and italic, and groups that hold metadata are skipped. Pictures are either skipped too, or
 * pulled out and replaced by image markup with a token.
 */
#include "velmora/import-service/rtf.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "markdown_escape.hpp"
#include "text_util.hpp"
#include "velmora/import-service/doc_convert.hpp"

namespace velmora::import_service {

char32_t windows1252_char(unsigned char byte) {
  static constexpr char32_t high[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  // Only 0x80 to 0x9F differ from Unicode's first 256 code points, so the table covers just those:
  // byte 0x93 reads entry 0x13.
  if (byte >= 0x80 && byte <= 0x9F) return high[byte - 0x80];
  return byte;
}

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Good for one run, since the position never goes back. It keeps a view of the input, which must
// outlive it.
class RtfConverter {
 public:
  RtfConverter(std::string_view in, bool pictures) : in_(in), pictures_(pictures) {}

  std::vector<ExtractedImage>& pictures() { return pictures_found_; }
  std::size_t unsupported_pictures() const { return unsupported_pictures_; }

  std::string run() {
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '{') {
        // Style set inside a group ends with the group, so the outer style is saved here and
        // restored at the closing brace.
        groups_.push_back({bold_, italic_});
        ++depth_;
        ++pos_;
      } else if (c == '}') {
        // Tested before the depth is lowered, so it matches the brace of the very group where
        // skipping began.
        if (skipping_ && depth_ == skip_depth_) skipping_ = false;
        // Has to come before the style is restored, because the pending text belongs to the inner
        // style: "{\b Hi} there" gives "**Hi** there".
        flush_run();
        if (!groups_.empty()) {
          std::tie(bold_, italic_) = groups_.back();
          groups_.pop_back();
        }
        if (depth_ > 0) --depth_;
        ++pos_;
      } else if (c == '\r' || c == '\n') {
        // A bare line break in RTF only wraps the source and is not text.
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
    // The last paragraph may have no closing \par, so what is pending is taken here.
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
    // A destination nested in a skipped group must not move the depth, or skipping would end at
    // the inner brace and the rest of the outer group would show up as text.
    if (!skipping_) {
      skipping_ = true;
      skip_depth_ = depth_;
    }
  }

  void flush_run() {
    if (run_.empty()) return;
    // Blank text gets no marks, as stars around spaces alone are not emphasis in Markdown.
    if (trim_ws(run_).empty()) {
      paragraph_ += run_;
    } else {
      // The words are escaped; a picture's markup between them is ours and stays.
      std::string text;
      std::size_t at = 0;
      for (const auto& [begin, end] : markup_) {
        text += escape_markdown_text(std::string_view(run_).substr(at, begin - at));
        text.append(run_, begin, end - begin);
        at = end;
      }
      text += escape_markdown_text(std::string_view(run_).substr(at));
      if (bold_) text = "**" + text + "**";
      // Wraps the bold marks, so text in both styles comes out as "***word***".
      if (italic_) text = "*" + text + "*";
      paragraph_ += text;
    }
    run_.clear();
    // The ranges are offsets into the run and mean nothing once it is emptied.
    markup_.clear();
  }

  void end_paragraph() {
    // Line starts are escaped only here, on the joined and trimmed paragraph, because a run by
    // itself cannot tell whether it begins a line.
    paragraphs_.push_back(escape_markdown_line_start(std::string(trim_ws(paragraph_))));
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
          // For \'e9 the value is 0xE9, which gives U+00E9. In a skipped group the bytes are
          // consumed without giving text.
          if (!skipping_) append_utf8(run_, windows1252_char(static_cast<unsigned char>(value)));
        }
        pos_ += 3;
      } else {
        pos_ += 1;  // fewer than two bytes left: only the backslash and the quote
      }
      return;
    }
    if (c == '*') {
      // This symbol marks a destination that a reader may ignore, so the whole group is passed
      // over.
      start_skipping();
      ++pos_;
      return;
    }
    if (c == '\\' || c == '{' || c == '}') {
      if (!skipping_) run_.push_back(c);
      ++pos_;
      return;
    }
    // A backslash before a line end is \par (Cocoa ends every paragraph so).
    if (c == '\n' || c == '\r') {
      if (!skipping_) {
        flush_run();
        end_paragraph();
      }
      // Of a CR LF pair only the first byte is taken; the main loop drops the other, so the pair
      // ends one paragraph and not two.
      ++pos_;
      return;
    }
    if (!is_alpha(c)) {
      ++pos_;
      return;
    }
    control_word();
  }

  // At the first letter of a control word: its name and parameter, with the one space that
  // belongs to it consumed.
  std::pair<std::string_view, std::optional<std::int32_t>> read_control_word() {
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
      // A number too large for 32 bits counts as no parameter, though its digits are consumed and
      // do not leak into the text.
      if (ec == std::errc() && end == in_.data() + pos_) param = v;
    } else {
      pos_ = param_start;  // a lone "-" is no parameter
    }
    // The space ends the word and is not text: "\b0 x" reads as the word b with parameter 0,
    // followed by "x".
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    return {word, param};
  }

  void control_word() {
    auto [word, param] = read_control_word();
    // Comes before the test for skipping, so a picture inside an ignorable group, as in
    // "{\*\shppict{\pict ...}}", is still extracted.
    if (pictures_ && word == "pict") {
      read_picture();
      return;
    }
    // Counted binary data (a picture's bytes): never text, and a brace among them is no group
    // mark, or the skipping of its destination would end early or never.
    if (word == "bin") {
      // The jump stops at the end of the input when the count claims more bytes than remain.
      if (param && *param > 0) pos_ = std::min(in_.size(), pos_ + static_cast<std::size_t>(*param));
      return;
    }

    static constexpr std::string_view destinations[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "rsidtbl", "generator", "datastore", "themedata"};
    for (std::string_view d : destinations) {
      if (word == d) {
        start_skipping();
        return;
      }
    }
    // From here on the words change text or style, and inside a skipped group they must do
    // neither.
    if (skipping_) return;
    if (word == "par" || word == "line") {
      flush_run();
      end_paragraph();
    } else if (word == "tab") {
      run_.push_back('\t');
    } else if (word == "b") {
      flush_run();
      // A bare \b or any number but zero turns bold on, and \b0 turns it off.
      bold_ = !param || *param != 0;
    } else if (word == "i") {
      flush_run();
      italic_ = !param || *param != 0;
    } else if (word == "u") {
      if (param) {
        std::int64_t cp = *param;
        // The parameter is a signed 16-bit number, so code points above 32767 arrive negative:
        // -3913 stands for 61623.
        if (cp < 0) cp += 65536;
        // Surrogates are not characters of their own and have no valid UTF-8 form.
        if (cp >= 0 && cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF)) append_utf8(run_, static_cast<char32_t>(cp));
      }
      skip_fallback();
    } else if (word == "uc") {
      if (param) uc_ = *param < 0 ? 0 : *param;
    }
  }

  // After "\pict": the rest of the picture's group up to (not including) its closing brace.
  // The data is the raw bytes of "\bin" or the hexadecimal digits of the group's own text;
  // nested groups (picture properties, blip ids) are metadata and give no digits.
  void read_picture() {
    enum class Kind { unsupported, png, jpeg } kind = Kind::unsupported;
    std::string hex, data;
    bool binary = false;
    std::size_t nest = 0;
    while (true) {
      if (pos_ >= in_.size()) {
        ++unsupported_pictures_;  // the input ended inside the picture
        return;
      }
      const char c = in_[pos_];
      if (c == '{') {
        ++nest;
        ++pos_;
      } else if (c == '}') {
        // The closing brace is left for the main loop, which restores the style and lowers the
        // depth there.
        if (nest == 0) break;
        --nest;
        ++pos_;
      } else if (c == '\\') {
        ++pos_;
        if (pos_ >= in_.size()) continue;
        if (!is_alpha(in_[pos_])) {
          ++pos_;  // an escaped symbol
          continue;
        }
        auto [word, param] = read_control_word();
        if (word == "pngblip") kind = Kind::png;
        else if (word == "jpegblip") kind = Kind::jpeg;
        else if (word == "wmetafile" || word == "emfblip" || word == "wbitmap" || word == "dibitmap") kind = Kind::unsupported;
        else if (word == "bin" && !binary) {
          const std::size_t n = param && *param > 0 ? static_cast<std::size_t>(*param) : 0;
          std::size_t balance = 0, taken = 0;
          while (taken < n && pos_ < in_.size()) {
            const char b = in_[pos_];
            if (b == '{') ++balance;
            if (b == '}') {
              if (balance == 0) break;
              --balance;
            }
            data.push_back(b);
            ++pos_;
            ++taken;
          }
          binary = true;
        }
      } else {
        // Spaces and line breaks among the digits fall away here, as do digits that follow binary
        // data.
        if (nest == 0 && !binary && is_hex(c)) hex.push_back(c);
        ++pos_;
      }
    }
    if (kind == Kind::unsupported) {
      ++unsupported_pictures_;
      return;
    }
    if (!binary) {
      data.reserve(hex.size() / 2);
      // Two digits make a byte, so "ffd8" gives two; an odd digit at the end is left out.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        data.push_back(static_cast<char>(value));
      }
    }
    // The token is made from the picture's index, so it must be taken before the picture is added.
    const std::string token = image_token(pictures_found_.size());
    pictures_found_.push_back(ExtractedImage{token, std::move(data), kind == Kind::png ? "png" : "jpg"});
    const std::size_t begin = run_.size();
    run_ += "![](" + token + ")";
    // Marks this stretch as finished Markdown; without the range, flush_run would put backslashes
    // before its brackets.
    markup_.emplace_back(begin, run_.size());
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
  bool pictures_ = false;
  std::vector<ExtractedImage> pictures_found_;
  std::size_t unsupported_pictures_ = 0;
  std::size_t pos_ = 0;
  std::string run_;
  std::vector<std::pair<std::size_t, std::size_t>> markup_;  // the pictures' markup in run_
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

// Picture groups are skipped as metadata here and leave no trace in the text.
std::string rtf_to_markdown(std::string_view rtf) { return RtfConverter(rtf, false).run(); }

RtfWithPictures rtf_to_markdown_with_pictures(std::string_view rtf) {
  RtfConverter converter(rtf, true);
  RtfWithPictures out;
  // Has to run first: the pictures and the count below are filled during the conversion.
  out.markdown = converter.run();
  out.pictures = std::move(converter.pictures());
  out.unsupported_pictures = converter.unsupported_pictures();
  return out;
}

}  // namespace velmora::import_service

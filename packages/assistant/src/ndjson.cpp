/*
 * Cuts a byte stream that arrives in arbitrary chunks into lines, carrying an unfinished tail from
 * one feed to the next until finish hands over the last one.
 */
#include "velmora/assistant/ndjson.hpp"

namespace velmora::assistant {

void LineAssembler::emit(std::string_view line, const std::function<void(std::string_view)>& on_line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty()) on_line(line);
}

void LineAssembler::feed(std::string_view chunk, const std::function<void(std::string_view)>& on_line) {
  while (!chunk.empty()) {
    const auto newline = chunk.find('\n');
    if (newline == std::string_view::npos) {
      if (!dropping_ && carry_.size() + chunk.size() <= max_line_) {
        carry_.append(chunk);
      } else {
        // Too long to buffer: the text so far goes, and dropping_ makes later chunks skip up to
        // the next newline.
        carry_.clear();
        dropping_ = true;
      }
      return;
    }
    const std::string_view piece = chunk.substr(0, newline);
    chunk.remove_prefix(newline + 1);
    if (dropping_) {
      dropping_ = false;
      continue;
    }
    if (carry_.empty()) {
      emit(piece, on_line);
    } else if (carry_.size() + piece.size() <= max_line_) {
      carry_.append(piece);
      emit(carry_, on_line);
      carry_.clear();
    } else {
      // The overlong line ends in this chunk, so dropping_ stays false and the next line is read
      // normally.
      carry_.clear();
    }
  }
}

void LineAssembler::finish(const std::function<void(std::string_view)>& on_line) {
  if (!dropping_) emit(carry_, on_line);
  carry_.clear();
  dropping_ = false;
}

}  // namespace velmora::assistant

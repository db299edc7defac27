// Newline-delimited JSON arriving in arbitrary chunks: a line split between two chunks is
// carried over and completed by the next one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::assistant {

class LineAssembler {
 public:
  // A line longer than this is dropped (up to its newline) rather than buffered without bound.
  explicit LineAssembler(std::size_t max_line = 1024 * 1024) : max_line_(max_line) {}
  // Calls on_line for every complete, non-empty line ("\r\n" endings included, "\r" removed).
  void feed(std::string_view chunk, const std::function<void(std::string_view)>& on_line);
  // The last line when the body ended without a newline.
  void finish(const std::function<void(std::string_view)>& on_line);

 private:
  void emit(std::string_view line, const std::function<void(std::string_view)>& on_line);
  std::string carry_;
  bool dropping_ = false;
  std::size_t max_line_;
};

}  // namespace velmora::assistant

// The failures of a pack's road, each shown to the writer through its text.
#pragma once

#include <string>

namespace velmora::language_pack {

struct PackError {
  enum class Kind { io, http, json, fst, checksum, corrupt, not_ready, other };
  Kind kind = Kind::io;
  std::string detail;    // the cause's own text (checksum: the expected digest)
  std::string computed;  // checksum only

  static PackError io(std::string d) { return {Kind::io, std::move(d), {}}; }
  static PackError http(std::string d) { return {Kind::http, std::move(d), {}}; }
  static PackError json(std::string d) { return {Kind::json, std::move(d), {}}; }
  static PackError fst(std::string d) { return {Kind::fst, std::move(d), {}}; }
  static PackError checksum(std::string expected, std::string got) {
    return {Kind::checksum, std::move(expected), std::move(got)};
  }
  static PackError corrupt(std::string d) { return {Kind::corrupt, std::move(d), {}}; }
  static PackError not_ready() { return {Kind::not_ready, {}, {}}; }
  // An engine's own failure, shown exactly as `text`.
  static PackError other(std::string text) { return {Kind::other, std::move(text), {}}; }

  // "IO error: {}", "HTTP error: {}", "JSON error: {}", "FST error: {}",
  // "Checksum mismatch: expected {}, got {}", "Corrupt map: {}", "Not ready".
  std::string text() const;
  bool operator==(const PackError&) const = default;
};

// The operating system's description of errno `code`.
std::string os_text(int code);

}  // namespace velmora::language_pack

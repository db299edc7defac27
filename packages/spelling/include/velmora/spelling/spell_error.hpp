// The failures of the spelling component, each shown to the writer through its message.
#pragma once

#include <string>

namespace velmora::spelling {

struct SpellcheckError {
  enum class Kind { dictionary_not_found, load_failed, download_failed, checksum_mismatch, catalog_parse, io };
  Kind kind = Kind::io;
  std::string detail;    // the code, the cause's text, or (checksum) the expected digest
  std::string computed;  // checksum only

  static SpellcheckError dictionary_not_found(std::string code) { return {Kind::dictionary_not_found, std::move(code), {}}; }
  static SpellcheckError load_failed(std::string text) { return {Kind::load_failed, std::move(text), {}}; }
  static SpellcheckError download_failed(std::string text) { return {Kind::download_failed, std::move(text), {}}; }
  static SpellcheckError checksum_mismatch(std::string expected, std::string got) {
    return {Kind::checksum_mismatch, std::move(expected), std::move(got)};
  }
  static SpellcheckError catalog_parse(std::string text) { return {Kind::catalog_parse, std::move(text), {}}; }
  static SpellcheckError io(std::string text) { return {Kind::io, std::move(text), {}}; }

  // "Dictionary not found for language '{}'", "Failed to load dictionary: {}", "Download failed: {}",
  // "Checksum mismatch: expected {}, got {}", "Catalog parse error: {}", "I/O error: {}".
  std::string message() const;
  bool operator==(const SpellcheckError&) const = default;
};

}  // namespace velmora::spelling

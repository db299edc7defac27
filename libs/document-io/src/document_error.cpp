/*
 * Builds errors in which the fields a failure kind uses are filled and the rest keep their
 * defaults, and words them for logs and callers. The kind decides which fields mean something, so
 * read it before any of them.
 */
#include <fmt/format.h>

#include "velmora/document-io/document.hpp"

namespace velmora::document_io {

DocumentError DocumentError::io(std::filesystem::path path, std::error_code error) {
  DocumentError e;
  e.kind = Kind::Io;
  e.path = std::move(path);
  e.io_error = error;
  return e;
}

// The path is copied out before the error is moved into its field; the other way round it would be
// read from a moved-from object.
DocumentError DocumentError::write(util_io::AtomicWriteError error) {
  DocumentError e;
  e.kind = Kind::Write;
  e.path = error.path;
  e.write_error = std::move(error);
  return e;
}

DocumentError DocumentError::conflict(std::string expected, std::string actual) {
  DocumentError e;
  e.kind = Kind::Conflict;
  e.expected_hash = std::move(expected);
  e.actual_hash = std::move(actual);
  return e;
}

DocumentError DocumentError::yaml(std::string message) {
  DocumentError e;
  e.kind = Kind::Yaml;
  e.yaml_message = std::move(message);
  return e;
}

DocumentError DocumentError::invalid_utf8(std::filesystem::path path) {
  DocumentError e;
  e.kind = Kind::InvalidUtf8;
  e.path = std::move(path);
  return e;
}

// The reader's fault text shares its field with the Yaml kind, so the kind alone tells a failed
// read from a refused write.
DocumentError DocumentError::unreadable(std::filesystem::path path, std::string message) {
  DocumentError e;
  e.kind = Kind::Unreadable;
  e.path = std::move(path);
  e.yaml_message = std::move(message);
  return e;
}

std::string DocumentError::message() const {
  switch (kind) {
    case Kind::Io:
      return fmt::format("I/O error: {}", io_error.message());
    case Kind::Write:
      return fmt::format("Write error: {}", write_error.message());
    case Kind::Conflict:
      return fmt::format("Write conflict: expected hash {}, got {}", expected_hash, actual_hash);
    case Kind::Yaml:
      return fmt::format("YAML parse error: {}", yaml_message);
    case Kind::InvalidUtf8:
      return fmt::format("Document is not valid UTF-8: {}", path.string());
    case Kind::Unreadable:
      return fmt::format("Front matter would not read back, not written: {}", yaml_message);
  }
  // Reached when the kind holds none of the listed values; the text is then empty.
  return {};
}

}  // namespace velmora::document_io

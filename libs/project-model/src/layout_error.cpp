/*
 * Builds LayoutError values through factories that set the kind together with the members
 * belonging to it, and turns them into one line of text.
 */
#include "velmora/project-model/layout_error.hpp"

#include <fmt/format.h>

namespace velmora::project_model {

// Takes the text from the error code itself, then hands over to the overload below.
LayoutError LayoutError::io(std::string path, std::error_code ec) {
  std::string message = ec.message();
  return io(std::move(path), ec, std::move(message));
}

LayoutError LayoutError::io(std::string path, std::error_code ec, std::string message) {
  LayoutError e;
  e.kind = Kind::Io;
  e.path = std::move(path);
  e.io_error = ec;
  e.io_message = std::move(message);
  return e;
}

LayoutError LayoutError::json_error(std::string path, util_io::json::Error error) {
  LayoutError e;
  e.kind = Kind::Json;
  e.path = std::move(path);
  e.json = std::move(error);
  return e;
}

// Only kind decides which members are read.
std::string LayoutError::message() const {
  if (kind == Kind::Io) return fmt::format("I/O error at {}: {}", path, io_message);
  return fmt::format("JSON error in {}: {}", path, json.message());
}

}  // namespace velmora::project_model

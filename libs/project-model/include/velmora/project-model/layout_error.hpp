// LayoutError: the one error of loading and saving the project's model files (project.json,
// settings.json, .folder.json). A plain value; safe to copy between threads.
#pragma once

#include <string>
#include <system_error>

#include "velmora/util-io/json_value.hpp"

namespace velmora::project_model {

struct LayoutError {
  enum class Kind { Io, Json };

  Kind kind = Kind::Io;
  std::string path;                  // the file's path as display text
  std::error_code io_error;          // Io: the system error (empty when only a message is known)
  std::string io_message;            // Io: the I/O error's message
  util_io::json::Error json;         // Json: the reader's or writer's fault

  static LayoutError io(std::string path, std::error_code ec);
  static LayoutError io(std::string path, std::error_code ec, std::string message);
  static LayoutError json_error(std::string path, util_io::json::Error e);

  // "I/O error at {path}: {message}" or "JSON error in {path}: {json message}"
  std::string message() const;
};

}  // namespace velmora::project_model

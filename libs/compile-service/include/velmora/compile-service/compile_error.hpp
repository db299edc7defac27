// CompileError: the failure of a compile operation. A plain value; safe to copy between threads.
#pragma once

#include <string>
#include <system_error>

namespace velmora::compile_service {

struct CompileError {
  enum class Kind {
    Io,            // a file operation failed
    Write,         // writing the output failed
    Json,          // a JSON file (a saved format) could not be read or written
    BuiltinFormat  // an attempt to save over a built-in format
  };

  Kind kind = Kind::Io;
  std::string detail;  // Io: the system message; Write: its text; Json: the reader's fault; BuiltinFormat: the id
  std::string file;    // Json: the file concerned

  static CompileError io(std::string message) { return {Kind::Io, std::move(message), {}}; }
  static CompileError io(const std::error_code& error) { return io(error.message()); }
  static CompileError write(std::string message) { return {Kind::Write, std::move(message), {}}; }
  static CompileError json(std::string file, std::string message) {
    return {Kind::Json, std::move(message), std::move(file)};
  }
  static CompileError builtin_format(std::string id) { return {Kind::BuiltinFormat, std::move(id), {}}; }

  // "I/O error: {}", "Write error: {}", "JSON error in {}: {}", "Cannot save over a built-in
  // format id: {}".
  std::string message() const;

  bool operator==(const CompileError&) const = default;
};

}  // namespace velmora::compile_service

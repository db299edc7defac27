// CommandError: the failure record of almost every application command and agent tool. It
// reaches the interface as the JSON object {"kind", "message", "details"?} (the JSON bridge's
// serialize_command_error) and log lines as "[<Kind>] <message>". A plain value type: copy freely, no shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::command_api {

// Declaration order is the wire order of the kinds; keep it.
enum class ErrorKind { not_found, conflict, io, database, project_format, invalid_input, internal };

inline std::string_view error_kind_wire_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_found: return "not_found";
    case ErrorKind::conflict: return "conflict";
    case ErrorKind::io: return "io";
    case ErrorKind::database: return "database";
    case ErrorKind::project_format: return "project_format";
    case ErrorKind::invalid_input: return "invalid_input";
    case ErrorKind::internal: return "internal";
  }
  return "internal";
}

// The name used by the text form in log lines.
inline std::string_view error_kind_display_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::not_found: return "NotFound";
    case ErrorKind::conflict: return "Conflict";
    case ErrorKind::io: return "Io";
    case ErrorKind::database: return "Database";
    case ErrorKind::project_format: return "ProjectFormat";
    case ErrorKind::invalid_input: return "InvalidInput";
    case ErrorKind::internal: return "Internal";
  }
  return "Internal";
}

// An error's details: text members in the order their writer set them (the wire object keeps
// that order).
struct ErrorDetails {
  std::vector<std::pair<std::string, std::string>> members;

  // Replaces the member of that key, else appends one.
  void set(std::string key, std::string value) {
    for (auto& [k, v] : members) {
      if (k == key) {
        v = std::move(value);
        return;
      }
    }
    members.emplace_back(std::move(key), std::move(value));
  }
  const std::string* find(std::string_view key) const {
    for (const auto& [k, v] : members) {
      if (k == key) return &v;
    }
    return nullptr;
  }

  friend bool operator==(const ErrorDetails&, const ErrorDetails&) = default;
};

struct CommandError {
  ErrorKind kind = ErrorKind::internal;
  std::string message;
  std::optional<ErrorDetails> details;

  static CommandError not_found(std::string message) { return {ErrorKind::not_found, std::move(message), {}}; }
  static CommandError conflict(std::string message) { return {ErrorKind::conflict, std::move(message), {}}; }
  static CommandError io(std::string message) { return {ErrorKind::io, std::move(message), {}}; }
  static CommandError database(std::string message) { return {ErrorKind::database, std::move(message), {}}; }
  static CommandError project_format(std::string message) {
    return {ErrorKind::project_format, std::move(message), {}};
  }
  static CommandError invalid_input(std::string message) {
    return {ErrorKind::invalid_input, std::move(message), {}};
  }
  static CommandError internal(std::string message) { return {ErrorKind::internal, std::move(message), {}}; }

  // "[<Kind>] <message>"
  std::string to_string() const {
    std::string text = "[";
    text += error_kind_display_name(kind);
    text += "] ";
    text += message;
    return text;
  }

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

inline CommandError internal_error(std::string message) { return CommandError::internal(std::move(message)); }

inline CommandError no_project_open() { return CommandError::internal("No project open"); }

}  // namespace velmora::command_api

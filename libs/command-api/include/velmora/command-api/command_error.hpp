// CommandError: the failure record of almost every application command and agent tool. It
// reaches the interface as the JSON object {"kind", "message", "details"?} and log lines as
// "[<Kind>] <message>". A plain value type: copy freely, no shared state.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

struct CommandError {
  ErrorKind kind = ErrorKind::internal;
  std::string message;
  // Ordered so that a details object keeps the member order its writer chose.
  std::optional<nlohmann::ordered_json> details;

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

// {"kind", "message", "details"?} in that order; "details" is left out, never null, when absent.
inline nlohmann::ordered_json serialize_command_error(const CommandError& error) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["kind"] = std::string(error_kind_wire_name(error.kind));
  out["message"] = error.message;
  if (error.details.has_value()) {
    out["details"] = *error.details;
  }
  return out;
}

}  // namespace velmora::command_api

// The failures of the assistant, each shown to the writer through its exact text.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::assistant {

struct AssistantError {
  enum class Kind {
    http,
    io,
    database,
    json,
    not_installed,
    server_not_running,
    install_failed,
    model_not_available,
    cancelled,
    context_too_large,
    embedding_mismatch,
    internal,
    lock_poisoned,
  };
  Kind kind = Kind::internal;
  std::string detail;      // the cause's text; embedding_mismatch: the index's model
  std::uint64_t dims = 0;  // embedding_mismatch
  std::string configured;  // embedding_mismatch

  static AssistantError http(std::string d) { return {Kind::http, std::move(d)}; }
  static AssistantError io(std::string d) { return {Kind::io, std::move(d)}; }
  static AssistantError json(std::string d) { return {Kind::json, std::move(d)}; }
  static AssistantError install_failed(std::string d) { return {Kind::install_failed, std::move(d)}; }
  static AssistantError internal(std::string d) { return {Kind::internal, std::move(d)}; }
  static AssistantError of(Kind kind) { return {kind, {}}; }

  // "HTTP error: {}", "IO error: {}", "Ollama is not installed", "Ollama install failed: {}", …;
  // a poisoned lock is "internal state lock poisoned".
  std::string text() const;
  friend bool operator==(const AssistantError&, const AssistantError&) = default;
};

}  // namespace velmora::assistant

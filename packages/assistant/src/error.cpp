/*
 * Turns a failure into the one text the writer sees, chosen by its kind. Kinds with a cause add
 * `detail`, the others have a fixed text.
 */
#include "velmora/assistant/error.hpp"

#include <fmt/format.h>

#include "velmora/util-io/guarded.hpp"

namespace velmora::assistant {

std::string AssistantError::text() const {
  switch (kind) {
    case Kind::http: return fmt::format("HTTP error: {}", detail);
    case Kind::io: return fmt::format("IO error: {}", detail);
    case Kind::database: return fmt::format("Database error: {}", detail);
    case Kind::json: return fmt::format("JSON error: {}", detail);
    case Kind::not_installed: return "Ollama is not installed";
    case Kind::server_not_running: return "Ollama server is not running";
    case Kind::install_failed: return fmt::format("Ollama install failed: {}", detail);
    case Kind::model_not_available: return fmt::format("Model not available: {}", detail);
    case Kind::cancelled: return "Request cancelled";
    case Kind::context_too_large: return "Context too large";
    case Kind::embedding_mismatch:
      // `detail` holds the index's model here, not a cause. With detail "a", dims 768 and
      // configured "b" the text names 'a' (768 dims) first and 'b' last.
      return fmt::format(
          "Embedding model mismatch: index was built with model '{}' ({} dims) but configured model is '{}'", detail,
          dims, configured);
    case Kind::internal: return fmt::format("Internal error: {}", detail);
    case Kind::lock_poisoned: return std::string(util_io::kLockPoisonedMessage);
  }
  // Reached only when `kind` holds a value outside the enumeration; the switch has no default, so
  // compilers can warn about a kind added without a text.
  return fmt::format("Internal error: {}", detail);
}

}  // namespace velmora::assistant

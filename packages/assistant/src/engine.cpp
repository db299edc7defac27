/*
 * Gives access to the engine's shared state through two separate locks: one for the backend, and
 * one for the record with the configuration and status. The record is held only for a copy or a
 * single assignment, so status queries need not wait for a long backend operation. A poisoned lock
 * comes back as an error value.
 */
#include "velmora/assistant/engine.hpp"

namespace velmora::assistant {

std::expected<BackendLock, AssistantError> lock_backend(const EngineHandles& handles) {
  // Counted before waiting for the lock, so backend_in_use is already true while a caller queues.
  // A failed lock takes the count back; on success it stays raised and BackendLock receives the
  // counter.
  handles.backend_users->fetch_add(1);
  auto held = handles.engine->lock();
  if (!held) {
    handles.backend_users->fetch_sub(1);
    return std::unexpected(AssistantError::of(AssistantError::Kind::lock_poisoned));
  }
  return BackendLock(handles.backend_users, std::move(*held));
}

bool backend_in_use(const EngineHandles& handles) { return handles.backend_users->load() > 0; }

std::expected<AssistantConfig, AssistantError> config_copy(const EngineHandles& handles) {
  auto held = handles.record->lock();
  if (!held) return std::unexpected(AssistantError::of(AssistantError::Kind::lock_poisoned));
  return (*held)->config;
}

std::expected<AssistantStatus, AssistantError> status_copy(const EngineHandles& handles) {
  auto held = handles.record->lock();
  if (!held) return std::unexpected(AssistantError::of(AssistantError::Kind::lock_poisoned));
  return (*held)->status;
}

std::expected<void, AssistantError> store_status(const EngineHandles& handles, AssistantStatus status) {
  auto held = handles.record->lock();
  if (!held) return std::unexpected(AssistantError::of(AssistantError::Kind::lock_poisoned));
  (*held)->status = std::move(status);
  return {};
}

std::expected<void, AssistantError> set_chat_model(const EngineHandles& handles, std::string model) {
  auto held = handles.record->lock();
  if (!held) return std::unexpected(AssistantError::of(AssistantError::Kind::lock_poisoned));
  (*held)->config.chat_model = std::move(model);
  return {};
}

void StatusReporter::operator()(const AssistantStatus& status) const {
  // A poisoned record still gets the event: the interface must hear how the run ends.
  (void)store_status(handles_, status);
  // Sent after store_status has returned and released the record, so a sink that reads the status
  // back does not block on it.
  sink_(kStatusEvent, status_json(status));
}

}  // namespace velmora::assistant

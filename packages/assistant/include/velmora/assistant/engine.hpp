// AssistantEngineState's parts: the record commands read quickly (status and config, behind the
// state lock), the Ollama backend behind its own lock (held across every request to the server
// and a whole provisioning run), and the shared flags. Clones of the handles go into the tasks.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "velmora/assistant/config.hpp"
#include "velmora/assistant/error.hpp"
#include "velmora/assistant/server_launcher.hpp"
#include "velmora/assistant/status.hpp"
#include "velmora/language-pack/status.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::assistant {

struct AssistantRecord {
  AssistantStatus status;
  AssistantConfig config;
};

struct OllamaBackend {
  AssistantConfig config;
  AssistantStatus status;
  std::filesystem::path data_dir;
  bool managed_install = false;  // the Ollama in use is the private install
};

struct EngineHandles {
  std::shared_ptr<util_io::Guarded<AssistantRecord>> record;
  std::shared_ptr<util_io::Guarded<OllamaBackend>> engine;
  std::shared_ptr<std::atomic<bool>> cancel_pull;
  std::shared_ptr<std::atomic<bool>> indexing;
  // How many holders the backend lock has or waits for: start-up skips its probe while a task
  // uses the backend.
  std::shared_ptr<std::atomic<int>> backend_users = std::make_shared<std::atomic<int>>(0);
  // Starts `ollama serve` (detached); tests put their own in.
  std::shared_ptr<ServerLauncher> launcher = process_launcher();
};

// The backend lock, counted in backend_users while held or awaited.
class BackendLock {
 public:
  BackendLock(BackendLock&& other) noexcept
      : users_(std::move(other.users_)), lock_(std::move(other.lock_)) {}
  BackendLock& operator=(BackendLock&&) = delete;
  ~BackendLock() {
    lock_.reset();
    if (users_) users_->fetch_sub(1);
  }
  OllamaBackend& operator*() const { return **lock_; }
  OllamaBackend* operator->() const { return &**lock_; }

 private:
  friend std::expected<BackendLock, AssistantError> lock_backend(const EngineHandles& handles);
  BackendLock(std::shared_ptr<std::atomic<int>> users, util_io::Guarded<OllamaBackend>::Lock lock)
      : users_(std::move(users)), lock_(std::move(lock)) {}
  std::shared_ptr<std::atomic<int>> users_;
  std::optional<util_io::Guarded<OllamaBackend>::Lock> lock_;
};

std::expected<BackendLock, AssistantError> lock_backend(const EngineHandles& handles);
bool backend_in_use(const EngineHandles& handles);

// Copies under the state lock; a poisoned lock is the lock_poisoned error.
std::expected<AssistantConfig, AssistantError> config_copy(const EngineHandles& handles);
std::expected<AssistantStatus, AssistantError> status_copy(const EngineHandles& handles);
std::expected<void, AssistantError> store_status(const EngineHandles& handles, AssistantStatus status);
std::expected<void, AssistantError> set_chat_model(const EngineHandles& handles, std::string model);

// The status callback of provisioning: stores the status, then sends it as "assistant_status".
class StatusReporter {
 public:
  StatusReporter(EngineHandles handles, language_pack::StatusSink sink)
      : handles_(std::move(handles)), sink_(std::move(sink)) {}
  void operator()(const AssistantStatus& status) const;

 private:
  EngineHandles handles_;
  language_pack::StatusSink sink_;
};

}  // namespace velmora::assistant

// A velmora-invoke child process driven over its standard input and output: one command at a
// time, replies matched by id, events kept aside. The reliability harnesses kill it at will.
// Not thread-safe: one harness thread owns a child.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::reliability {

using Json = nlohmann::json;

struct Reply {
  Json id;
  bool ok = false;
  Json value;  // the value, or the error
};

class InvokeChild {
 public:
  // Starts `program` with VELMORA_DATA_DIR (and its log folder) set to `data_dir`.
  InvokeChild(const std::filesystem::path& program, const std::filesystem::path& data_dir);
  ~InvokeChild();
  InvokeChild(const InvokeChild&) = delete;
  InvokeChild& operator=(const InvokeChild&) = delete;

  // Sends one command; answers its id.
  std::int64_t send(const std::string& cmd, const Json& args);
  // Waits for the reply of `id` until `timeout`; nothing when it did not come (or the child died).
  std::optional<Reply> wait(std::int64_t id, std::chrono::milliseconds timeout);
  // send + wait.
  std::optional<Reply> call(const std::string& cmd, const Json& args,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));

  // SIGKILL, then reaps the child and reads what it had written before dying.
  void kill_now();
  // Closes standard input and waits for a clean exit; answers the exit status.
  int finish();

  // Replies that arrived for ids nobody waited for yet (after kill_now: the complete lines).
  const std::vector<Reply>& stray_replies() const { return stray_; }
  const std::vector<Json>& events() const { return events_; }
  pid_t pid() const { return pid_; }

 private:
  bool read_some(std::chrono::milliseconds timeout);
  void take_lines();

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::int64_t next_id_ = 1;
  std::string buffer_;
  std::vector<Reply> stray_;
  std::vector<Json> events_;
};

}  // namespace velmora::reliability

// ChildProcess: one child program this process started and owns. It is spawned from an argument
// vector (never through a shell) with the inherited environment plus the given variables, its
// output going to /dev/null, to a pipe or to our own streams; no other descriptor of ours leaks
// into it. The handle reaps the child; dropping a handle whose child still runs kills it
// (SIGKILL) and reaps it, so a replaced or forgotten handle never leaves an orphan or a zombie.
// A child meant to outlive its handle (a server left running) is released with detach().
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::util_io {

enum class ChildStream { null, pipe, inherit };

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0] is the program: a path, or a name looked up on PATH
  std::vector<std::pair<std::string, std::string>> env;  // set in (or replacing) the inherited environment
  ChildStream out = ChildStream::null;
  ChildStream err = ChildStream::null;  // both as pipe: one pipe carries both streams
  // A session of its own, for a server meant to outlive us: the terminal's Ctrl+C or hang-up
  // does not reach it.
  bool new_session = false;
};

// How a reaped child ended: its exit code, or the signal that ended it.
struct ChildExit {
  int code = 0;
  int signal = 0;
  bool success() const { return signal == 0 && code == 0; }
  friend bool operator==(const ChildExit&, const ChildExit&) = default;
};

class ChildProcess {
 public:
  // The error text: "spawn <program>: <reason>".
  static std::expected<ChildProcess, std::string> spawn(const ChildOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }
  // Reaps the child when it has ended; none while it runs. Once reaped it answers the same.
  std::optional<ChildExit> try_wait();
  // Waits up to `limit` for the child to end by itself (polled).
  std::optional<ChildExit> wait_for(std::chrono::milliseconds limit);
  ChildExit wait();
  // SIGKILL unless already reaped, then reap.
  ChildExit kill();
  // SIGTERM, up to `grace` for the child to end, then SIGKILL; reaped in every case.
  ChildExit terminate(std::chrono::milliseconds grace);

  // Gives the child up without signalling it: the handle is left empty (no pid, its pipe closed)
  // and a background reaper waits for the child, so it leaves no zombie when it ends.
  void detach();

  // The read end of the output pipe (-1 without one); the handle closes it.
  int output_fd() const { return out_fd_; }
  // Reads the output pipe to its end (at most `cap` bytes kept; the rest is drained).
  std::string read_output(std::size_t cap = 1 << 20);

 private:
  ChildProcess(int pid, int out_fd) : pid_(pid), out_fd_(out_fd) {}
  void release();

  int pid_ = -1;
  int out_fd_ = -1;
  std::optional<ChildExit> exit_;
};

struct ChildRun {
  ChildExit exit;
  std::string output;
};

// Runs a program to its end with its output captured (streams as the options say; a stream
// left at null is discarded). A child still running after `limit` is killed and the error is
// "<program> did not finish within <n> ms".
std::expected<ChildRun, std::string> run_child(ChildOptions options, std::chrono::milliseconds limit);

}  // namespace velmora::util_io

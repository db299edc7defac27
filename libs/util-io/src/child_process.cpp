/*
 * Starts a child with posix_spawn, optionally collects its output through one pipe, and reaps it
 * with waitpid. An object owns a pid and the pipe's read end, and destroying it kills and reaps a
 * child still running. The waiting calls record the exit in exit_, and the signalling calls
 * consult it first, because a reaped pid may be given to another process. run_child strings these
 * steps together under one deadline.
 */
#include "velmora/util-io/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace velmora::util_io {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// The inherited environment with the given variables set; order of the inherited ones kept.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> out;
  // On a repeated name the map keeps the first pair. An inherited entry without '=' is compared as
  // a whole, since substr(0, npos) takes all of it.
  std::map<std::string, std::string, std::less<>> pending(set.begin(), set.end());
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    if (auto it = pending.find(name); it != pending.end()) continue;  // replaced below
    out.emplace_back(entry);
  }
  for (const auto& [name, value] : pending) out.push_back(name + "=" + value);
  return out;
}

// Exactly one half carries meaning: exit(3) gives {3, 0}, death by SIGKILL gives {0, 9}.
ChildExit decode(int status) {
  if (WIFSIGNALED(status)) return ChildExit{0, WTERMSIG(status)};
  return ChildExit{WEXITSTATUS(status), 0};
}

// Ties the action list to scope, so each return from spawn frees it.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::spawn(const ChildOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) return std::unexpected("spawn: no program given");
  const std::string& program = options.argv.front();
  auto fail = [&](int err) { return std::unexpected("spawn " + program + ": " + errno_text(err)); };

  int pipe_fds[2] = {-1, -1};
  bool wants_pipe = options.out == ChildStream::pipe || options.err == ChildStream::pipe;
  // O_CLOEXEC keeps both ends out of other programs this process starts; the copies dup2 makes at
  // 1 and 2 lack the flag and survive exec.
  if (wants_pipe && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(errno);

  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  auto route = [&](ChildStream how, int fd) {
    switch (how) {
      case ChildStream::null: posix_spawn_file_actions_addopen(&fa.actions, fd, "/dev/null", O_WRONLY, 0); break;
      case ChildStream::pipe: posix_spawn_file_actions_adddup2(&fa.actions, pipe_fds[1], fd); break;
      case ChildStream::inherit: break;
    }
  };
  // The actions run in the order added, so the dup2 calls must come before the closing of
  // descriptors from 3 up, which may include the pipe's write end. When both streams ask for the
  // pipe, their output mixes in it.
  route(options.out, 1);
  route(options.err, 2);
  // Descriptors opened elsewhere without O_CLOEXEC (libraries, sockets) stay ours.
  posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A blocked mask and ignored signals survive exec. The empty mask and default actions keep the
  // child from inheriting them, so SIGTERM from terminate() isn't ignored on this process's
  // account.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all_default;
  sigemptyset(&all_default);
  sigaddset(&all_default, SIGPIPE);
  sigaddset(&all_default, SIGTERM);
  sigaddset(&all_default, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all_default);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  // These arrays borrow from options.argv and env_strings, which must stay unchanged until the
  // spawn call returns.
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto env_strings = child_environment(options.env);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  bool has_slash = program.find('/') != std::string::npos;
  int rc = has_slash ? ::posix_spawn(&pid, program.c_str(), &fa.actions, &attr, argv.data(), envp.data())
                     : ::posix_spawnp(&pid, program.c_str(), &fa.actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  // While this process held a write end, reading the pipe would never reach end of file.
  if (wants_pipe) ::close(pipe_fds[1]);
  if (rc != 0) {
    if (wants_pipe) ::close(pipe_fds[0]);
    // posix_spawn returns its error number rather than setting errno.
    return fail(rc);
  }
  return ChildProcess(pid, wants_pipe ? pipe_fds[0] : -1);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_fd_(std::exchange(other.out_fd_, -1)), exit_(std::exchange(other.exit_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    out_fd_ = std::exchange(other.out_fd_, -1);
    exit_ = std::exchange(other.exit_, {});
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

// kill() also reaps, so no zombie remains. With pid_ at -1 this merely closes the pipe, which
// detach() relies on.
void ChildProcess::release() {
  if (pid_ > 0 && !exit_) (void)kill();
  if (out_fd_ >= 0) ::close(out_fd_);
  out_fd_ = -1;
  pid_ = -1;
}

void ChildProcess::detach() {
  if (pid_ > 0 && !try_wait()) {
    // The reaper blocks in waitpid for this one pid only; it ends when the child does.
    std::thread([pid = pid_] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  exit_.reset();
  pid_ = -1;
  release();
}

std::optional<ChildExit> ChildProcess::try_wait() {
  // The stored exit answers repeated calls, as a second waitpid on a reaped pid would fail.
  if (exit_ || pid_ <= 0) return exit_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exit_ = decode(status);
  } else if (r < 0) {
    exit_ = ChildExit{-1, 0};  // reaped by someone else: nothing left to signal
  }
  return exit_;
}

// Checks before looking at the clock, so a zero limit still gets one check. With 25 ms the checks
// fall near 0, 10, 20 and 30 ms, slightly past the limit.
std::optional<ChildExit> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (auto done = try_wait()) return done;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ChildExit ChildProcess::wait() {
  if (exit_ || pid_ <= 0) return exit_.value_or(ChildExit{-1, 0});
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  exit_ = r == pid_ ? decode(status) : ChildExit{-1, 0};
  return *exit_;
}

ChildExit ChildProcess::kill() {
  if (!try_wait() && pid_ > 0) ::kill(pid_, SIGKILL);
  return wait();
}

ChildExit ChildProcess::terminate(std::chrono::milliseconds grace) {
  if (!try_wait() && pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (auto done = wait_for(grace)) return *done;
  }
  return kill();
}

std::string ChildProcess::read_output(std::size_t cap) {
  std::string out;
  if (out_fd_ < 0) return out;
  char buf[4096];
  while (true) {
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the cap, bytes are read and dropped so the child doesn't block on a full pipe. With cap
    // 5000, two full reads keep 4096 and then 904 bytes.
    std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(n), cap - std::min(cap, out.size()));
    out.append(buf, keep);
  }
  return out;
}

std::expected<ChildRun, std::string> run_child(ChildOptions options, std::chrono::milliseconds limit) {
  auto child = ChildProcess::spawn(options);
  if (!child) return std::unexpected(child.error());
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto timed_out = [&] {
    child->kill();
    return std::unexpected(options.argv.front() + " did not finish within " + std::to_string(limit.count()) + " ms");
  };
  std::string output;
  if (int fd = child->output_fd(); fd >= 0) {
    char buf[4096];
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return timed_out();
      pollfd p{fd, POLLIN, 0};
      // A hangup also wakes poll, and the read then returns 0 and ends the loop.
      int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return timed_out();
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // The size is tested before appending, so the output may pass 1048576 bytes by up to 4095;
      // later bytes are drained.
      if (output.size() < (1u << 20)) output.append(buf, static_cast<std::size_t>(n));
    }
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // End of output doesn't mean the child has exited, so the time left goes to waiting for that.
  auto done = child->wait_for(std::max(left, std::chrono::milliseconds(0)));
  if (!done) return timed_out();
  return ChildRun{*done, std::move(output)};
}

}  // namespace velmora::util_io

// A small W3C WebDriver client over libcurl, and the processes an end-to-end run needs: Xvfb
// on a display of its own and WebKitWebDriver on a loopback port. Every request and every wait
// has a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace velmora::e2e {

using Json = nlohmann::json;

// A child process, killed and reaped when dropped.
class Child {
 public:
  Child() = default;
  explicit Child(std::vector<std::string> argv);
  Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, 0)) {}
  Child& operator=(Child&& other) noexcept {
    if (this != &other) {
      stop();
      pid_ = std::exchange(other.pid_, 0);
    }
    return *this;
  }
  Child(const Child&) = delete;
  ~Child() { stop(); }
  int pid() const { return pid_; }
  // The exit status after at most `limit`; -1 when it is still running.
  int wait_for(std::chrono::milliseconds limit);

 private:
  void stop();
  int pid_ = 0;
};

// Xvfb with -displayfd: the display it chose, e.g. ":7".
struct Display {
  Child process;
  std::string name;
};
Display start_xvfb();

std::uint16_t free_loopback_port();

// Answers the native dialog titled `title` as a writer would at the keyboard, through xdotool:
// each of `steps` is one xdotool command line (e.g. {"key", "Return"}). Keys that reach GTK
// before the dialog's widgets are realised are dropped, so the steps are typed again, at most
// three times, until the dialog has closed. False when it never showed or never closed.
bool answer_dialog(const std::string& title, const std::vector<std::vector<std::string>>& steps);
// A file chooser answered with `path`: typed into its location field (Open) or over its
// name field (Save), then Return.
enum class Chooser { open, save };
bool answer_file_dialog(const std::string& title, const std::string& path, Chooser kind = Chooser::open);

class WebDriver {
 public:
  explicit WebDriver(std::uint16_t port) : base_("http://127.0.0.1:" + std::to_string(port)) {}
  // Waits until the driver answers /status.
  bool wait_ready(std::chrono::milliseconds limit);
  // A session on the app started by the driver with --automation.
  void start_session(const std::string& binary);
  void end_session();
  Json command(const std::string& method, const std::string& path, const Json& body = Json::object());
  // Runs `script` as an async script; its last argument is the callback.
  Json execute_async(const std::string& script, const Json& args = Json::array());
  Json execute(const std::string& script, const Json& args = Json::array());

 private:
  std::string base_;
  std::string session_;
};

// Runs `script` (a sync script) every `interval` until it returns something truthy or `limit`
// passes; the last value either way. The suites poll gently, the benchmarks finely.
Json poll_script(WebDriver& driver, const std::string& script, std::chrono::milliseconds limit, const Json& args,
                 std::chrono::milliseconds interval);

// One launch of `velmora --automation` under its own Xvfb display and WebKitWebDriver, with a
// fresh application-data folder (`data`; `prepare` may put files into it before the launch),
// ready once the page has painted.
struct AppSession {
  std::string data;  // the application-data folder
  Display display;
  Child driver_process;
  std::unique_ptr<WebDriver> driver;

  static std::unique_ptr<AppSession> start(const std::string& binary,
                                           const std::function<void(const std::string& data)>& prepare = {});
  ~AppSession();
};

}  // namespace velmora::e2e

/*
 * Drives a desktop application end to end by talking JSON over HTTP to a WebDriver process and
 * pressing keys in native windows through xdotool. AppSession::start builds a session in
 * dependency order: data folder, X display, environment, driver process, then the WebDriver
 * session that launches the application. Script calls go through command, which adds the session
 * id and unwraps the reply, and then through http. Child owns each spawned process and reaps it.
 * Native dialogs lie outside the page, so answer_dialog handles them with short xdotool runs that
 * use the DISPLAY set by start.
 */
#include "webdriver.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::e2e {

namespace {

// libcurl may deliver one response in several pieces, so each is appended. Returning anything but
// the full byte count would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One request; throws on transport failure (a test failure, with the reason).
std::pair<long, std::string> http(const std::string& method, const std::string& url, const std::string& body,
                                  std::chrono::milliseconds limit) {
  CURL* curl = curl_easy_init();
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The wildcard turns proxies off for every host, so a proxy set in the environment cannot
  // capture loopback requests.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer to the body, which therefore has to outlive curl_easy_perform.
  if (method != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // Thrown only after the handle and header list are freed. An HTTP error status does not throw
  // here; it is returned for the caller to judge.
  if (rc != CURLE_OK) throw std::runtime_error(method + " " + url + ": " + curl_easy_strerror(rc));
  return {status, answer};
}

}  // namespace

Child::Child(std::vector<std::string> argv) {
  std::vector<char*> raw;
  // The pointers refer into argv's own strings, so argv must stay unchanged until the spawn
  // returns. The list has to end in a null pointer.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  // The child gets the environment as it is now, so variables meant for it must be set before it
  // is constructed.
  if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
    throw std::runtime_error("could not start " + argv[0]);
  }
  pid_ = pid;
}

void Child::stop() {
  // Besides skipping an empty Child, this keeps kill from receiving pid 0, which would signal the
  // caller's whole process group.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (wait_for(std::chrono::seconds(5)) == -1) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

// Polls without blocking, at least once even with a zero limit. An exit code is returned as it is
// and death by signal as 128 plus its number, so SIGTERM (15) gives 143.
int Child::wait_for(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped, the pid may be reused by the system; clearing it keeps stop from signalling
      // an unrelated process.
      pid_ = 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (r < 0) {
      pid_ = 0;
      return 255;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

Display start_xvfb() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  Display display;
  // Xvfb inherits the pipe's write end and writes its display number there. The parent then closes
  // its own copy, so that the read sees end of file if Xvfb dies early.
  display.process = Child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1200x24", "-nolisten",
                           "tcp"});
  ::close(fds[1]);
  std::string number;
  // The number is read byte by byte up to the newline, waiting at most 15 seconds for each byte:
  // "7\n" becomes ":7".
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 15'000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
  display.name = ":" + number;
  return display;
}

std::uint16_t free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialising leaves the port at 0, which asks the kernel to pick a free one. getsockname
  // reads it back, and the socket is closed so that the driver can bind the port.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool WebDriver::wait_ready(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      // A refused connection makes http throw, which here just means the driver is not listening
      // yet.
      if (http("GET", base_ + "/status", "", std::chrono::seconds(2)).first == 200) return true;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void WebDriver::start_session(const std::string& binary) {
  Json caps = {{"capabilities",
                {{"alwaysMatch",
                  {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", Json::array({"--automation"})}}}}}}}};
  auto [status, body] = http("POST", base_ + "/session", caps.dump(), std::chrono::seconds(60));
  // With exceptions off, a malformed reply yields a discarded value, so the error can quote the
  // raw body.
  Json answer = Json::parse(body, nullptr, false);
  if (status != 200 || answer.is_discarded()) throw std::runtime_error("new session failed: " + body);
  session_ = answer["value"]["sessionId"].get<std::string>();
}

void WebDriver::end_session() {
  if (session_.empty()) return;
  // Failures are swallowed because the AppSession destructor calls this, and an exception leaving
  // it would terminate the run.
  try {
    http("DELETE", base_ + "/session/" + session_, "", std::chrono::seconds(20));
  } catch (const std::exception&) {
  }
  session_.clear();
}

Json WebDriver::command(const std::string& method, const std::string& path, const Json& body) {
  auto [status, text] =
      http(method, base_ + "/session/" + session_ + path, method == "GET" ? "" : body.dump(), std::chrono::seconds(30));
  Json answer = Json::parse(text, nullptr, false);
  if (answer.is_discarded()) throw std::runtime_error(path + ": not JSON: " + text);
  if (status != 200) throw std::runtime_error(path + ": " + answer.dump());
  return answer["value"];
}

Json WebDriver::execute_async(const std::string& script, const Json& args) {
  return command("POST", "/execute/async", {{"script", script}, {"args", args}});
}

Json WebDriver::execute(const std::string& script, const Json& args) {
  return command("POST", "/execute/sync", {{"script", script}, {"args", args}});
}

std::unique_ptr<AppSession> AppSession::start(const std::string& binary,
                                              const std::function<void(const std::string& data)>& prepare) {
  auto s = std::make_unique<AppSession>();
  char pattern[] = "/tmp/velmora-e2e-XXXXXX";
  // mkdtemp fills in the pattern in place. The data folder is a child of that directory and is
  // created here only when prepare is given.
  s->data = (std::filesystem::path(::mkdtemp(pattern)) / "data").string();
  if (prepare) {
    std::filesystem::create_directories(s->data);
    prepare(s->data);
  }
  s->display = start_xvfb();
  // The test environment only: the container runs as root, where WebKit's sandbox cannot start.
  ::setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
  ::setenv("DISPLAY", s->display.name.c_str(), 1);
  ::setenv("GDK_BACKEND", "x11", 1);
  ::setenv("NO_AT_BRIDGE", "1", 1);
  ::setenv("VELMORA_DATA_DIR", s->data.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  std::uint16_t port = free_loopback_port();
  s->driver_process = Child(std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(port)});
  s->driver = std::make_unique<WebDriver>(port);
  if (!s->driver->wait_ready(std::chrono::seconds(20))) throw std::runtime_error("WebKitWebDriver did not answer");
  s->driver->start_session(binary);
  // The 15-second script timeout is shorter than command's 30-second HTTP limit, so a slow script
  // comes back as a driver error rather than a transport failure.
  s->driver->command("POST", "/timeouts", {{"script", 15000}});
  // The page has painted once its first frame after the version call is out.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline &&
         s->driver->execute("return document.body && document.body.dataset.painted === 'true';") != true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return s;
}

AppSession::~AppSession() {
  // The order matters: the session is ended while its driver still runs, the driver is stopped
  // next, and the folder goes last. Xvfb outlives all of this, since members are destroyed after
  // the body. The checks cover a start that threw halfway.
  if (driver) driver->end_session();
  driver_process = Child();
  std::error_code ignored;
  if (!data.empty()) std::filesystem::remove_all(std::filesystem::path(data).parent_path(), ignored);
}

namespace {
// The exit status of a short xdotool run, -1 when it outlived `limit`.
int xdotool(std::vector<std::string> args, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  args.insert(args.begin(), "xdotool");
  return Child(std::move(args)).wait_for(limit);
}
bool window_gone(const std::string& title, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // Other results, including a timed-out search (-1), do not count as gone.
    if (xdotool({"search", "--onlyvisible", "--name", title}) == 1) return true;  // 1: none matched
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
}  // namespace

Json poll_script(WebDriver& driver, const std::string& script, std::chrono::milliseconds limit, const Json& args,
                 std::chrono::milliseconds interval) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Json value;
  while (std::chrono::steady_clock::now() < deadline) {
    value = driver.execute(script, args);
    // Null, false and the empty string keep the poll going; any other value ends it, even 0 or an
    // empty array.
    if (!value.is_null() && value != false && value != "") return value;
    std::this_thread::sleep_for(interval);
  }
  return value;
}

bool answer_dialog(const std::string& title, const std::vector<std::vector<std::string>>& steps) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // --onlyvisible: a window found before it is mapped cannot take the focus yet.
    Child found({"timeout", "10", "xdotool", "search", "--sync", "--onlyvisible", "--name", title, "windowfocus", "--sync"});
    // On the first attempt a failed search means the dialog never showed. On later ones the
    // earlier keys may have closed it late, so its absence is confirmed and counts as success.
    if (found.wait_for(std::chrono::seconds(15)) != 0) return attempt > 0 && window_gone(title, std::chrono::seconds(1));
    // The pause grows with each attempt: 300, 600, then 900 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 * (attempt + 1)));  // the widgets take the focus after mapping
    for (const auto& step : steps)
      if (xdotool(step) != 0) return false;
    if (window_gone(title, std::chrono::seconds(3))) return true;
  }
  return false;
}

bool answer_file_dialog(const std::string& title, const std::string& path, Chooser kind) {
  // Ctrl+L opens (or selects all of) the location field; a Save chooser's name field has the focus.
  const std::vector<std::string> to_field = kind == Chooser::open ? std::vector<std::string>{"key", "ctrl+l"}
                                                                   : std::vector<std::string>{"key", "ctrl+a"};
  // Selecting the field's text first lets a repeated attempt replace a half-typed path instead of
  // adding to it. The path is a single argument with no shell involved, so spaces need no quoting.
  return answer_dialog(title, {to_field, {"type", "--delay", "20", path}, {"key", "Return"}});
}

}  // namespace velmora::e2e

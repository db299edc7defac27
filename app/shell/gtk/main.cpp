// velmora: the desktop application. The process entry builds the window shell's configuration
// on a large-stack thread, assembles the application, and hands the main thread to GTK; the
// setup step runs when GApplication starts up as the primary instance. A second launch hands
// its files to the running instance and ends.
#include <dirent.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell.hpp"
#include "software_gl.hpp"
#include "velmora/app/build_app.hpp"
#include "velmora/app/commands/backup_schedule.hpp"
#include "velmora/app/commands/register_all.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/app/logging.hpp"
#include "velmora/shell/ipc.hpp"
#include "velmora/shell/run_events.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::shell {

namespace {

constexpr std::string_view kTarget = "velmora_shell::setup";
constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

// Release manifests are published beside the releases; the key signs every manifest.
constexpr const char* kUpdateEndpoint = "https://releases.velmora.app/";
// The public half of the release signing key.
constexpr const char* kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQTYxOTQ4NjRFQzlDNzJEQQpSV1RhY3B6c1pFZ1pwaE95YzdKT00zTmhWZkF3QmpOWXdhc0cxLzdkYXgzWVF3Z1Z2SHRvRXptbAo=";

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

struct ConfigJob {
  std::optional<ShellConfig> config;
  std::string error;
};

void* make_config(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  Bundle bundle = embedded_bundle();
  if (bundle.find("/index.html") == nullptr) {
    job->error = "the interface bundle has no index.html";
    return nullptr;
  }
  // A mirror (or the end-to-end tests' own release server) may stand in for the published one,
  // with the key its manifests are signed with.
  const char* endpoint = std::getenv("VELMORA_UPDATER_ENDPOINT");
  const char* key = std::getenv("VELMORA_UPDATER_PUBLIC_KEY");
  job->config = ShellConfig{bundle, content_security_policy(),
                            UpdaterSettings{endpoint ? endpoint : kUpdateEndpoint, key ? key : kUpdaterPublicKey}};
  return nullptr;
}

ShellConfig create_config() {
  pthread_attr_t attr;
  pthread_t thread;
  ConfigJob job;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kConfigStack) != 0 ||
      pthread_create(&thread, &attr, make_config, &job) != 0) {
    fatal("unable to create thread with 8MiB stack");
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.config) {
    std::fprintf(stderr, "velmora: could not create the window configuration: %s\n", job.error.c_str());
    std::_Exit(101);
  }
  return std::move(*job.config);
}

// The scheduled backup's thread lives as long as the process (which ends with _Exit).
std::shared_ptr<void>& scheduled_backup() {
  static std::shared_ptr<void> handle;
  return handle;
}

gboolean on_main_focus_in(GtkWidget*, GdkEvent*, gpointer) {
  on_main_focus(shell().app());
  return FALSE;
}

// Closing the main window first lets its page save (see Shell::request_close), then the popups
// (each page saving its own text); then it closes every other window and its own close goes
// on. A popup whose text could not be saved stays, with the main window beside it.
gboolean on_main_delete(GtkWidget*, GdkEvent*, gpointer) {
  Shell& s = shell();
  if (!s.close_cleared("main")) {
    s.request_close("main");
    return TRUE;
  }
  const bool popups_open = std::any_of(s.webviews().begin(), s.webviews().end(), [](const auto& e) { return is_popup(*e); });
  if (popups_open) {
    close_popups(s, [&s](app::Json result) {
      WebviewEntry* main = s.find("main");
      if (main == nullptr) return;
      if (result["kept"].empty()) {
        gtk_window_close(main->window);
      } else {
        util_io::log_warn(kTarget, "close: a popup could not save its text; the application stays open");
        s.reset_close("main");
        s.cancel_relaunch();
      }
    });
    return TRUE;
  }
  std::vector<GtkWindow*> others;
  for (const auto& entry : s.webviews()) {
    if (entry->label != "main") others.push_back(entry->window);
  }
  for (GtkWindow* window : others) gtk_window_close(window);
  return FALSE;
}

std::expected<void, std::string> setup_app(Shell& s) {
  auto& app = s.app();
  if (auto logs = app::setup_logging(*app); !logs) {
    // The daily file cannot be opened: the process ends with that error.
    std::fprintf(stderr, "%s\n", logs.error().c_str());
    std::_Exit(1);
  }
  WebviewEntry* main = s.create_window("main", "Velmora", 1280, 800, 900, 600, "index.html");
  if (main == nullptr) return std::unexpected(std::string("could not create the main window"));
  g_signal_connect(main->window, "focus-in-event", G_CALLBACK(on_main_focus_in), nullptr);
  g_signal_connect(main->window, "delete-event", G_CALLBACK(on_main_delete), nullptr);
  util_io::log_info(kTarget, "main window created");
  app::configure_services(app);
  start_mcp_endpoint(app);
  if (auto menu = install_app_menu(s, "en", HighlightFlags{}); !menu) return std::unexpected(menu.error());
  util_io::log_info(kTarget, "menu installed");
  scheduled_backup() = app::start_scheduled_backup(app);
  util_io::log_info("velmora_shell::backup", "backup: scheduled backups started");
  app->runtime().spawn([app, mascot = gtk_mascot_control(s)] { app::mascot_autostart(*app, *mascot); });
  return {};
}

// SIGINT and SIGTERM end the application the orderly way, so that the outside services it
// started are stopped, not orphaned: through the main window's close, which lets the page save
// first; a second signal quits at once.
gboolean on_stop_signal(gpointer) {
  static bool asked = false;
  WebviewEntry* main = shell().find("main");
  if (main != nullptr && !asked) {
    asked = true;
    gtk_window_close(main->window);
  } else {
    g_application_quit(G_APPLICATION(shell().gtk_app()));
  }
  return G_SOURCE_CONTINUE;
}

void on_startup(GApplication*, gpointer) {
  if (auto ok = setup_app(shell()); !ok) fatal("error running Velmora: " + ok.error());
  g_unix_signal_add(SIGINT, on_stop_signal, nullptr);
  g_unix_signal_add(SIGTERM, on_stop_signal, nullptr);
}

void present_main() {
  if (WebviewEntry* main = shell().find("main")) gtk_window_present(main->window);
}

void on_activate(GApplication*, gpointer) { present_main(); }

void on_open(GApplication*, gpointer files, gint count, gchar*, gpointer) {
  std::vector<std::string> uris;
  auto** list = static_cast<GFile**>(files);
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(list[i]);
    uris.emplace_back(uri);
    g_free(uri);
  }
  open_urls(*shell().app(), uris);
  present_main();
}

void release_instance_name(GApplication* application);

void on_shutdown(GApplication* application, gpointer) {
  // Windows still open at an exit request end first, so that popups save their places.
  std::vector<GtkWidget*> others;
  for (const auto& entry : shell().webviews()) {
    if (entry->label != "main") others.push_back(GTK_WIDGET(entry->window));
  }
  for (GtkWidget* window : others) gtk_widget_destroy(window);
  on_exit_requested(shell().app());
  if (shell().relaunch_requested()) release_instance_name(application);
  util_io::log_info(kTarget, "exit: outside services stopped");
  app::flush_logging();
}

// Before a relaunch (at shutdown, while the application is still registered): the
// single-instance name is let go and the bus has answered, so that the new image owns it instead
// of handing its start to an instance that is ending.
void release_instance_name(GApplication* application) {
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (bus == nullptr) return;
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", g_application_get_application_id(application)), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (answer != nullptr) g_variant_unref(answer);
  if (error != nullptr) {
    util_io::log_warn(kTarget, "relaunch: could not release the application name: {}", error->message);
    g_error_free(error);
  }
}

// Children of this image still running at a relaunch (the web engine's processes, which end
// once the exec has closed their connections, a server left running) stay children of the
// process; the next image is told which they are, so that it reaps them instead of keeping
// them as zombies.
constexpr const char* kInheritedChildren = "VELMORA_INHERITED_CHILDREN";

std::string children_of_this_process() {
  std::string list;
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses; the last ')' ends it.
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(stat.substr(paren + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self) list += (list.empty() ? "" : ",") + pid;
  }
  return list;
}

void reap_inherited_children() {
  const char* inherited = std::getenv(kInheritedChildren);
  if (inherited == nullptr) return;
  std::vector<pid_t> pids;
  std::istringstream list{std::string(inherited)};
  for (std::string pid; std::getline(list, pid, ',');) {
    if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::stoi(pid));
  }
  ::unsetenv(kInheritedChildren);
  // Each exits in its own time (a server left running may outlive this image); none of them is
  // anyone else's to wait for.
  for (pid_t pid : pids) {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

// The process image starts again in place (process|relaunch), once the application has ended
// the orderly way; no descriptor of this image reaches the next one.
[[noreturn]] void relaunch(const ShellOptions& options) {
  ::setenv(kInheritedChildren, children_of_this_process().c_str(), 1);
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(fds);
    while (dirent* d = ::readdir(fds)) {
      const int fd = std::atoi(d->d_name);
      if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::closedir(fds);
  }
  // The program alone: the files of the first launch were taken by the instance that ends.
  std::vector<std::string> args{options.arguments.empty() ? std::string("velmora") : options.arguments.front()};
  if (options.automation) args.emplace_back("--automation");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  std::fprintf(stderr, "velmora: could not relaunch: %s\n", std::strerror(errno));
  std::_Exit(1);
}

}  // namespace

int run(ShellOptions options) {
  prefer_cpu_painting_on_software_gl();
  reap_inherited_children();
  ShellConfig config = create_config();
  std::string key = draw_invoke_key();
  static Shell instance(std::move(config), options, std::move(key));
  set_shell(&instance);

  app::AppOptions app_options;
  app_options.events = make_shell_event_sink(instance);
  auto windows = gtk_window_control(instance);
  auto menu = gtk_menu_control(instance);
  auto popups = gtk_popup_control(instance);
  auto mascot = gtk_mascot_control(instance);
  auto app = app::build_app(std::move(app_options), [windows, menu, popups, mascot](app::CommandRegistry& registry) {
    app::register_all_commands(registry);
    app::register_window_commands(registry, windows);
    app::register_menu_commands(registry, menu);
    app::register_popup_commands(registry, popups);
    app::register_mascot_commands(registry, mascot);
  });
  app->register_plugin("updater");
  app->register_plugin("process");
  instance.set_app(app);

  GtkApplication* gtk_app = gtk_application_new("com.velmora.app", G_APPLICATION_HANDLES_OPEN);
  instance.set_gtk_app(gtk_app);
  g_signal_connect(gtk_app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(gtk_app, "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(gtk_app, "open", G_CALLBACK(on_open), nullptr);
  g_signal_connect(gtk_app, "shutdown", G_CALLBACK(on_shutdown), nullptr);

  std::vector<char*> argv;
  for (auto& a : instance.options().arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(gtk_app), static_cast<int>(argv.size() - 1), argv.data());
  if (instance.relaunch_requested()) relaunch(instance.options());
  g_object_unref(gtk_app);
  // The runtime's tasks end with the process; nothing of the writer's is left unwritten here,
  // every save answered only after its file was written.
  std::_Exit(status);
}

}  // namespace velmora::shell

int main(int argc, char** argv) {
  velmora::shell::ShellOptions options;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 0 && arg == "--automation") {
      options.automation = true;
      continue;
    }
    options.arguments.push_back(arg);
  }
  return velmora::shell::run(std::move(options));
}

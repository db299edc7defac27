// The window shell over GTK 3 and WebKitGTK: the one part of the application that includes
// GTK, GLib or WebKit. Everything here runs on the main thread unless it says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/commands/mascot.hpp"
#include "velmora/app/commands/popups.hpp"
#include "velmora/app/commands/window_control.hpp"
#include "velmora/shell/asset_scope.hpp"
#include "velmora/shell/bundle.hpp"
#include "velmora/shell/menu_model.hpp"
#include "velmora/shell/updater.hpp"

namespace velmora::shell {

// Created once on the configuration thread: what the webviews are served and how updates are
// checked.
struct ShellConfig {
  Bundle bundle;
  std::string content_security_policy;
  UpdaterSettings updater;
};

struct ShellOptions {
  bool automation = false;
  std::vector<std::string> arguments;  // argv without the shell's own flags
};

// Runs `fn` on the main thread: at once when called there, else queued to the main loop.
void run_on_main(std::function<void()> fn);

struct WebviewEntry {
  std::string label;
  GtkWindow* window;
  WebKitWebView* view;
};

class Shell {
 public:
  Shell(ShellConfig config, ShellOptions options, std::string invoke_key);

  const ShellConfig& config() const { return config_; }
  const ShellOptions& options() const { return options_; }
  const std::string& invoke_key() const { return invoke_key_; }
  app::AppHandle& app() { return app_; }
  void set_app(app::AppHandle app) { app_ = std::move(app); }
  GtkApplication* gtk_app() const { return gtk_app_; }
  void set_gtk_app(GtkApplication* gtk_app) { gtk_app_ = gtk_app; }

  WebKitWebContext* web_context();
  // A window with one webview showing `page` of the bundle; registered under `label`.
  // `before_show` adjusts the window and its view before they are first shown.
  WebviewEntry* create_window(const std::string& label, const std::string& title, int width, int height,
                              int min_width, int min_height, const std::string& page,
                              const std::function<void(GtkWindow*, WebKitWebView*)>& before_show = {});
  WebviewEntry* find(const std::string& label);
  WebviewEntry* find(WebKitWebView* view);
  const std::vector<std::unique_ptr<WebviewEntry>>& webviews() const { return webviews_; }
  void forget(GtkWindow* window);

  // Delivers the event to every webview (main thread).
  void deliver_event(const std::string& event, const std::string& payload_json);

  // Closing the main window (its close button, Quit, SIGTERM) first asks its page with
  // "close-requested", so that unsaved text is written; the page closes the window itself
  // ("window|close") once saved. A page that does not answer "window|hold_close" within the
  // time limit is taken to be gone, and the window closes.
  void request_main_close();
  // Whether the page has let the main window go.
  bool main_close_cleared() const { return main_close_cleared_; }
  void clear_main_close();
  void hold_main_close();

 private:
  ShellConfig config_;
  ShellOptions options_;
  std::string invoke_key_;
  app::AppHandle app_;
  GtkApplication* gtk_app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<WebviewEntry>> webviews_;
  bool main_close_cleared_ = false;
  guint main_close_timer_ = 0;
};

Shell& shell();
void set_shell(Shell* shell);

// Events from the emitter, delivered to every webview on the main thread.
std::shared_ptr<app::EventSink> make_shell_event_sink(Shell& shell);

// Scheme handlers and the automation hooks of the web context.
void install_schemes(Shell& shell, WebKitWebContext* context);
// The IPC handler of one webview's content manager.
void install_ipc(Shell& shell, WebKitUserContentManager* manager, const std::string& label);

// Plugin commands ("plugin:<name>|<command>"); false when `name` is not one.
using PluginReply = std::function<void(bool ok, app::Json value)>;
bool handle_plugin_command(Shell& shell, const std::string& label, const std::string& name, const app::Json& args,
                           PluginReply reply);

// The window control the command bodies reach (background colour).
std::shared_ptr<app::WindowControl> gtk_window_control(Shell& shell);

// The mascot window the command bodies open, show and close.
std::shared_ptr<app::MascotControl> gtk_mascot_control(Shell& shell);

// The popup windows the command bodies open and focus.
std::shared_ptr<app::PopupControl> gtk_popup_control(Shell& shell);

// The menu controls the command bodies reach (menu_set_locale, menu_set_highlight_checks).
std::shared_ptr<app::MenuControl> gtk_menu_control(Shell& shell);

// Draws the application menu for `lang` with these check marks and installs it in place of the
// previous one. Items send "menu-invoke" with their id to every webview.
std::expected<void, std::string> install_app_menu(Shell& shell, std::string_view lang, const HighlightFlags& flags);

}  // namespace velmora::shell

// The window shell over GTK 3 and WebKitGTK: the one part of the application that includes
// GTK, GLib or WebKit. Everything here runs on the main thread unless it says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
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

  // Windows whose page saves before they go (the main window, the popups): closing one (its
  // close button, Quit, SIGTERM, the main window's end) first asks its page with
  // "close-requested"; the page closes the window itself ("window|close") once saved, or
  // refuses ("window|keep_open") when its text could not be saved. A page that does not answer
  // "window|hold_close" within the time limit is taken to be gone, and the window closes.
  void request_close(const std::string& label);
  // The time limit is over: the window closes without its page.
  void close_unanswered(const std::string& label);
  // Whether the page has let the window go.
  bool close_cleared(const std::string& label) const;
  void clear_close(const std::string& label);
  void hold_close(const std::string& label);
  // The window asks its page again at its next close.
  void reset_close(const std::string& label);

  // Set by process|relaunch: the application starts again once it has ended the orderly way.
  bool relaunch_requested() const { return relaunch_requested_; }
  void request_relaunch() { relaunch_requested_ = true; }
  // The main window's close was given up (the writer kept it open): the relaunch it was for is
  // off, so that a later quit does not restart.
  void cancel_relaunch() { relaunch_requested_ = false; }

 private:
  ShellConfig config_;
  ShellOptions options_;
  std::string invoke_key_;
  app::AppHandle app_;
  GtkApplication* gtk_app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<WebviewEntry>> webviews_;
  struct CloseState {
    bool cleared = false;
    guint timer = 0;
  };
  std::map<std::string, CloseState> closing_;
  bool relaunch_requested_ = false;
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
bool is_popup(const WebviewEntry& entry);
// Closes every popup the orderly way (each page saves first), without handing its document
// back to the main window; `done` gets {"kept": [{"title", "message"}]}, the popups whose text
// could not be saved and that stay open.
void close_popups(Shell& shell, std::function<void(app::Json)> done);
// A popup's page could not save: the window stays, and a pending close_popups learns why.
void popup_close_refused(Shell& shell, const std::string& label, const std::string& message);
// A popup's page did not answer its close in time: the window closes, and the main window is
// told so ("popup-close-unanswered" {"title"}), for the text it may have held.
void popup_close_unanswered(Shell& shell, const std::string& label);

// The menu controls the command bodies reach (menu_set_locale, menu_set_highlight_checks).
std::shared_ptr<app::MenuControl> gtk_menu_control(Shell& shell);

// Draws the application menu for `lang` with these check marks and installs it in place of the
// previous one. Items send "menu-invoke" with their id to the popup in front, else to every
// webview but the popups; check items to every webview.
std::expected<void, std::string> install_app_menu(Shell& shell, std::string_view lang, const HighlightFlags& flags);

}  // namespace velmora::shell

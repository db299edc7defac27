// The mascot window: transparent, frameless, always on top, never taking the focus. Its place
// is followed here and saved by the command layer when it ends.
#include <future>

#include "shell.hpp"

namespace velmora::shell {

namespace {

// Allocated in open() and shared by the two signal handlers below. x and y hold the last known
// place, so the destroy handler need not ask a window that is being torn down.
struct MascotWatch {
  app::AppHandle app;
  double x = 0, y = 0;  // logical
};

gboolean on_mascot_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* w = static_cast<MascotWatch*>(data);
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);  // application pixels already
  w->x = x;
  w->y = y;
  // FALSE lets the event go on to GTK's own handling; TRUE would stop it here.
  return FALSE;
}

void on_mascot_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<MascotWatch*>(data);
  app::mascot_destroyed(*w->app, w->x, w->y);
}

template <typename T>
T on_main_and_wait(std::function<T()> fn, T on_timeout) {
  // The promise is shared with the queued closure because the wait may give up first; a late run
  // then still has a promise to set. A timeout does not withdraw the work: fn can still take
  // effect after the caller was given on_timeout.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  run_on_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return on_timeout;
  return future.get();
}

const std::string kBusy = "the window shell did not answer: the main thread is busy";

void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  // The visual has to be set before the window is realized. Without an RGBA visual the window
  // keeps its default one.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
}

class GtkMascotControl final : public app::MascotControl {
 public:
  explicit GtkMascotControl(Shell& shell) : shell_(shell) {}

  bool is_open() override {
    // A timeout also reads as false, so false does not prove that the window is closed.
    return on_main_and_wait<bool>([this] { return shell_.find("mascot") != nullptr; }, false);
  }
  bool show() override {
    return on_main_and_wait<bool>(
        [this] {
          WebviewEntry* e = shell_.find("mascot");
          if (e == nullptr) return false;
          gtk_widget_show(GTK_WIDGET(e->window));
          return true;
        },
        false);
  }
  std::expected<void, std::string> open(const app::Geometry& where) override {
    return on_main_and_wait<std::expected<void, std::string>>(
        [this, where]() -> std::expected<void, std::string> {
          WebviewEntry* e = shell_.create_window("mascot", "Velmora Assistant", int(where.width), int(where.height), 0, 0,
                                                 "index.html#/mascot", make_transparent);
          if (e == nullptr) return std::unexpected(std::string("could not create the mascot window"));
          gtk_window_move(e->window, int(where.x), int(where.y));
          // Starts from the requested place, so a window destroyed before any configure event
          // still reports one. Opened at x = 100.7, it is moved to 100, while the watch holds
          // 100.7 until the first event stores whole pixels.
          auto* watch = new MascotWatch{shell_.app(), where.x, where.y};
          g_signal_connect(e->window, "configure-event", G_CALLBACK(on_mascot_configure), watch);
          // This connection owns the watch and frees it when the handler is disconnected, after
          // on_mascot_destroy has read it; the configure connection only borrows it.
          g_signal_connect_data(e->window, "destroy", G_CALLBACK(on_mascot_destroy), watch,
                                [](gpointer data, GClosure*) { delete static_cast<MascotWatch*>(data); },
                                GConnectFlags(0));
          return {};
        },
        std::unexpected(kBusy));
  }
  std::expected<void, std::string> close() override {
    return on_main_and_wait<std::expected<void, std::string>>(
        [this]() -> std::expected<void, std::string> {
          // Destroying skips delete-event and runs on_mascot_destroy before it returns, so the
          // place is handed over by the time close() succeeds. With no window open, close()
          // succeeds too.
          if (WebviewEntry* e = shell_.find("mascot")) gtk_widget_destroy(GTK_WIDGET(e->window));
          return {};
        },
        std::unexpected(kBusy));
  }
  std::vector<app::MonitorRect> monitors() override { return gtk_popup_control(shell_)->monitors(); }

 private:
  Shell& shell_;
};

}  // namespace

std::shared_ptr<app::MascotControl> gtk_mascot_control(Shell& s) { return std::make_shared<GtkMascotControl>(s); }

}  // namespace velmora::shell

// Popup windows: built, focused and watched here on the main thread; what their moves, resizes
// and ends mean is the command layer's (app/commands/popups.hpp).
#include <future>
#include <set>

#include "shell.hpp"
#include "velmora/app/commands/popups.hpp"
#include "velmora/app/event_emitter.hpp"

namespace velmora::shell {

namespace {

// One for each popup, attached to its window; having one is what makes a window a popup. The
// closure of the destroy signal owns it and deletes it.
struct PopupWatch {
  app::AppHandle app;
  // Borrowed, so it must outlive the window.
  const app::PopupKind* kind;
  std::string label, path;
  // Values no real window is expected to have, so the first configure event reports both the size
  // and the position.
  int x = INT32_MIN, y = INT32_MIN, width = -1, height = -1;
  // Closed for the project's change or the main window's end: its document is not handed back.
  bool quiet = false;
};

constexpr const char* kWatchKey = "velmora-popup";

PopupWatch* watch_of(GtkWindow* window) { return static_cast<PopupWatch*>(g_object_get_data(G_OBJECT(window), kWatchKey)); }

// One close_popups request, and those that joined it while it ran (main thread only).
struct CloseBatch {
  // Labels that have neither closed nor refused yet; the batch is over when this is empty.
  std::set<std::string> waiting;
  // The title and message of each popup that stayed open, handed to every callback.
  app::Json kept = app::Json::array();
  std::vector<std::function<void(app::Json)>> done;
};
std::shared_ptr<CloseBatch>& current_batch() {
  static std::shared_ptr<CloseBatch> batch;
  return batch;
}

// The popup `label` has closed or refused: the batch ends once none is left to answer.
void settle(const std::string& label) {
  auto batch = current_batch();
  // A label outside the batch, or one already settled, erases nothing and can't end it a second
  // time. With a and b waiting, a closing leaves {b}; b refusing empties the set and the callbacks
  // run.
  if (!batch || batch->waiting.erase(label) == 0 || !batch->waiting.empty()) return;
  // Cleared before the callbacks, so one that calls close_popups again starts a new batch. The
  // local pointer keeps this one alive meanwhile.
  current_batch().reset();
  for (auto& done : batch->done) done(app::Json{{"kept", batch->kept}});
}

// The writer's close (or any other) first lets the page save.
gboolean on_popup_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<PopupWatch*>(data);
  // FALSE lets GTK go on and destroy the window; TRUE stops it while the page saves. The page then
  // closes through the window plugin's "close", which gives the clearance and brings the event
  // here again.
  if (shell().close_cleared(w->label)) return FALSE;
  shell().request_close(w->label);
  return TRUE;
}

gboolean on_popup_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* w = static_cast<PopupWatch*>(data);
  const int scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  // GTK reports application pixels; the records are made from device pixels and the scale.
  if (width != w->width || height != w->height) {
    w->width = width;
    w->height = height;
    app::popup_resized(*w->app, *w->kind, double(width) * scale, double(height) * scale, scale);
  }
  if (x != w->x || y != w->y) {
    w->x = x;
    w->y = y;
    app::popup_moved(*w->app, *w->kind, double(x) * scale, double(y) * scale, scale);
  }
  return FALSE;
}

void on_popup_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<PopupWatch*>(data);
  // A copy, because the kind is shared: silencing this one close must not silence later ones.
  app::PopupKind kind = *w->kind;
  if (w->quiet) kind.announces_close = false;
  app::popup_destroyed(*w->app, kind, w->label, w->path);
  // Comes last, so the command layer has dealt with this popup before a waiting close_popups
  // caller goes on.
  settle(w->label);
}

// Gives `on_timeout` after ten seconds without an answer. The work isn't cancelled and may still
// run later, which is why the promise is shared and the callers below capture their arguments by
// value.
template <typename T>
T on_main_and_wait(std::function<T()> fn, T on_timeout) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  run_on_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return on_timeout;
  return future.get();
}

const std::string kBusy = "the window shell did not answer: the main thread is busy";

class GtkPopupControl final : public app::PopupControl {
 public:
  explicit GtkPopupControl(Shell& shell) : shell_(shell) {}

  std::expected<bool, std::string> focus(const std::string& label) override {
    return on_main_and_wait<std::expected<bool, std::string>>(
        [this, label]() -> std::expected<bool, std::string> {
          WebviewEntry* e = shell_.find(label);
          // False is an ordinary answer, meaning that no such window exists; the error is kept for
          // a main thread that didn't respond.
          if (e == nullptr) return false;
          gtk_window_present(e->window);
          return true;
        },
        std::unexpected(kBusy));
  }

  std::expected<void, std::string> open(const app::PopupWindowSpec& request) override {
    return on_main_and_wait<std::expected<void, std::string>>(
        [this, request]() -> std::expected<void, std::string> {
          WebviewEntry* e = shell_.create_window(request.label, request.title, request.width, request.height, request.min_width,
                                                 request.min_height, request.url);
          if (e == nullptr) return std::unexpected("could not create the window " + request.label);
          if (request.position) gtk_window_move(e->window, int(request.position->first), int(request.position->second));
          // The watch is attached after the window is created, so is_popup is false for it until
          // then. The sizes and `quiet` keep their defaults.
          auto* watch = new PopupWatch{shell_.app(), request.kind, request.label, request.path};
          g_object_set_data(G_OBJECT(e->window), kWatchKey, watch);
          g_signal_connect(e->window, "configure-event", G_CALLBACK(on_popup_configure), watch);
          g_signal_connect(e->window, "delete-event", G_CALLBACK(on_popup_delete), watch);
          // The deleter belongs to the destroy handler's closure, so the watch is still valid
          // while on_popup_destroy runs. The object data and the other two handlers only borrow
          // it; a second deleter would free it twice.
          g_signal_connect_data(e->window, "destroy", G_CALLBACK(on_popup_destroy), watch,
                                [](gpointer data, GClosure*) { delete static_cast<PopupWatch*>(data); },
                                GConnectFlags(0));
          return {};
        },
        std::unexpected(kBusy));
  }

  std::vector<app::MonitorRect> monitors() override {
    return on_main_and_wait<std::vector<app::MonitorRect>>(
        [] {
          std::vector<app::MonitorRect> out;
          GdkDisplay* display = gdk_display_get_default();
          // No display gives an empty list, the same as a timeout, so a caller can't tell the two
          // apart.
          if (display == nullptr) return out;
          for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkRectangle r{};
            gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);  // application pixels
            out.push_back(app::MonitorRect{double(r.x), double(r.y), double(r.width), double(r.height)});
          }
          return out;
        },
        {});
  }

 private:
  Shell& shell_;
};

}  // namespace

std::shared_ptr<app::PopupControl> gtk_popup_control(Shell& s) { return std::make_shared<GtkPopupControl>(s); }

bool is_popup(const WebviewEntry& entry) { return watch_of(entry.window) != nullptr; }

// Asks every popup to close and calls `done` once, with those that stayed open under "kept". With
// no popups it calls back at once with an empty list.
void close_popups(Shell& s, std::function<void(app::Json)> done) {
  std::vector<WebviewEntry*> popups;
  for (const auto& e : s.webviews()) {
    if (is_popup(*e)) popups.push_back(e.get());
  }
  if (popups.empty()) return done(app::Json{{"kept", app::Json::array()}});
  auto& batch = current_batch();
  // A request made while another runs joins it: both callbacks wait for the same popups and get
  // the same result.
  if (!batch) batch = std::make_shared<CloseBatch>();
  batch->done.push_back(std::move(done));
  std::vector<GtkWindow*> windows;
  // Every label goes in before any window is closed. Otherwise the first of two popups to end
  // could find the set empty and finish the batch with the second still open.
  for (WebviewEntry* e : popups) {
    watch_of(e->window)->quiet = true;
    batch->waiting.insert(e->label);
    windows.push_back(e->window);
  }
  // A popup whose page already let it go ends at once, which changes the list: it is taken first.
  for (GtkWindow* window : windows) gtk_window_close(window);
}

// Expects the label of a popup, since the watch is used without a null test; the window plugin
// checks is_popup before calling.
void popup_close_refused(Shell& s, const std::string& label, const std::string& message) {
  WebviewEntry* e = s.find(label);
  if (e == nullptr) return;
  // It stays open as the writer's popup: its own close hands its document back again.
  watch_of(e->window)->quiet = false;
  // A refusal with no batch waiting, such as after the writer's own close, records nothing, and
  // settle then has nothing to do.
  if (auto& batch = current_batch(); batch && batch->waiting.contains(label)) {
    const char* title = gtk_window_get_title(e->window);
    batch->kept.push_back(app::Json{{"title", title ? title : label}, {"message", message}});
  }
  settle(label);
}

// Tells the interface and changes nothing else: the popup stays open, and a batch that waits for
// it goes on waiting.
void popup_close_unanswered(Shell& s, const std::string& label) {
  WebviewEntry* e = s.find(label);
  if (e == nullptr) return;
  const char* title = gtk_window_get_title(e->window);
  app::emit_app_event(*s.app(), "popup-close-unanswered", app::Json{{"title", title ? title : label}});
}

}  // namespace velmora::shell

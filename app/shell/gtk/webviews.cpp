// Windows and webviews: the application and asset schemes, the IPC handler of every webview,
// event delivery, and the automation hooks used by WebKitWebDriver.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <utility>

#include "shell.hpp"
#include "velmora/app/dispatcher.hpp"
#include "velmora/shell/http_range.hpp"
#include "velmora/shell/ipc.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::shell {

namespace {

// Builds each window with its webview, answers the webviews' requests under two custom URI
// schemes, and sends events and close requests into the pages as scripts. The first create_window
// makes the web context, which registers the scheme handlers; each window then joins webviews_,
// the list that lookups and event delivery work on, and leaves it when GTK destroys it. Events
// raised on other threads pass through the main loop first. Closing is a dialogue per label kept
// in closing_: a timer repeats the question until the page answers or the wait runs out.
// set_shell, set_app and set_gtk_app have to come before the first window.
constexpr std::string_view kTarget = "velmora_shell::webview";
Shell* g_shell = nullptr;

// G_SOURCE_REMOVE makes the source run once. The function object is not freed here: delete_queued
// does that when GLib destroys the source, so it is freed even if it never ran.
gboolean run_queued(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}

void delete_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// A null `body` gives an empty stream of size 0. The caller keeps its own reference to `body`; the
// stream takes another.
void finish_with(WebKitURISchemeRequest* request, guint status, const std::string& content_type, GBytes* body,
                 const std::vector<std::pair<std::string, std::string>>& headers) {
  gsize size = body ? g_bytes_get_size(body) : 0;
  GInputStream* stream =
      body ? g_memory_input_stream_new_from_bytes(body) : g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  if (!content_type.empty()) webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!content_type.empty()) soup_message_headers_append(h, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  // The response takes ownership of `h`, which is why it has no unref below, unlike the response
  // and the stream.
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_status(WebKitURISchemeRequest* request, guint status) {
  finish_with(request, status, "text/plain; charset=utf-8", nullptr, {});
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  // Host and path are copied because the strings belong to `uri`, which is released two lines
  // down. A URL that does not parse leaves the host empty and so ends as 404.
  std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  std::string path = uri ? g_uri_get_path(uri) : "/";
  if (uri) g_uri_unref(uri);
  const BundleFile* file = host == "localhost" ? s->config().bundle.find(path) : nullptr;
  if (file == nullptr) {
    finish_status(request, 404);
    return;
  }
  // The bundle holds its files compressed. A file that is listed but does not unpack is logged and
  // answered with 500, apart from the 404 of an unknown path.
  auto bytes = decompress(*file);
  if (!bytes) {
    util_io::log_error(kTarget, "app scheme: {}: {}", file->path, bytes.error());
    finish_status(request, 500);
    return;
  }
  // g_bytes_new copies the data, since WebKit may still read the body after `bytes` has gone out
  // of scope.
  GBytes* body = g_bytes_new(bytes->data(), bytes->size());
  finish_with(request, 200, std::string(mime_type_for(file->path)), body,
              {{"Content-Security-Policy", s->config().content_security_policy},
               {"X-Content-Type-Options", "nosniff"}});
  g_bytes_unref(body);
}

// Refusals carry the origin header too, so that the page sees the status instead of a
// network error.
void asset_status(WebKitURISchemeRequest* request, guint status) {
  finish_with(request, status, "text/plain; charset=utf-8", nullptr,
              {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}});
}

// Decides in steps, each ending the request by itself: the data folder, the URL's encoding, the
// scope check, opening the file, then the range. The file is not opened before the scope has given
// its canonical path.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  auto data_dir = s->app()->folders().data_dir();
  if (!data_dir) {
    asset_status(request, 403);
    return;
  }
  auto requested = asset_path_from_url_path(webkit_uri_scheme_request_get_path(request));
  auto path = requested ? AssetScope(*data_dir).resolve(*requested) : std::unexpected(requested.error());
  if (!path) {
    // The AssetRefusal values are the HTTP statuses themselves (403 and 404), so the cast is the
    // whole mapping. A new refusal needs a valid status as its value.
    asset_status(request, static_cast<guint>(path.error()));
    return;
  }
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // The size comes from the open descriptor, so it belongs to the very file that is read below.
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    asset_status(request, 404);
    return;
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_header = in ? soup_message_headers_get_one(in, "Range") : nullptr;
  RangeAnswer answer = parse_range(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);
  std::string type(mime_type_for(path->filename().string()));
  if (answer.kind == RangeKind::unsatisfiable) {
    ::close(fd);
    finish_with(request, 416, type, nullptr, {{"Content-Range", "bytes */" + std::to_string(size)}});
    return;
  }
  // `last` is inclusive: a whole file of 1000 bytes is {0, 999}. For an empty file size - 1 would
  // wrap round, so the range becomes {0, 0} and the next line sets the length to 0.
  ByteRange range = answer.kind == RangeKind::partial ? answer.range : ByteRange{0, size ? size - 1 : 0};
  std::uint64_t length = size == 0 ? 0 : range.length();
  std::vector<std::uint8_t> buffer(length);
  std::uint64_t done = 0;
  // pread may return fewer bytes than asked. With range.first 200 and 300 bytes done, the next
  // read starts at offset 500. An error or the end of the file stops the loop.
  while (done < length) {
    ssize_t n = ::pread(fd, buffer.data() + done, length - done, static_cast<off_t>(range.first + done));
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  // Drops the part that was not read, which would otherwise go out as zero bytes.
  buffer.resize(done);
  GBytes* body = g_bytes_new(buffer.data(), buffer.size());
  // The pages read assets (sounds for the mixer) with fetch from the application's origin.
  std::vector<std::pair<std::string, std::string>> headers = {{"Accept-Ranges", "bytes"},
                                                              {"Access-Control-Allow-Origin", std::string(kAppOrigin)},
                                                              {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges"}};
  if (answer.kind == RangeKind::partial) headers.emplace_back("Content-Range", content_range(range, size));
  finish_with(request, answer.kind == RangeKind::partial ? 206 : 200, type, body, headers);
  g_bytes_unref(body);
}

// Hands the driver the existing main view instead of making one. create_window marks that view
// alone as controlled by automation; without a main window the answer is null.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  WebviewEntry* main = s->find("main");
  return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Velmora");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// Pages leave the application only through the opener: every other navigation is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves the decision to WebKit's default handling; this covers the response decisions,
  // which are not navigations.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The type is tested as well as the origin, so a request for a new window is refused even for
  // the application's own pages.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_app_origin(uri)) return FALSE;
  if (uri && std::strcmp(uri, "about:blank") == 0 && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  // Returning TRUE tells WebKit that the decision is made; a request without a URI ends here too.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_window_destroy(GtkWidget* widget, gpointer data) {
  static_cast<Shell*>(data)->forget(GTK_WINDOW(widget));
}

// Holds a reference to the shell, and queued deliveries do too, so the shell has to outlive the
// sink and the main loop's queue.
class ShellEvents final : public app::EventSink {
 public:
  explicit ShellEvents(Shell& shell) : shell_(shell) {}
  std::expected<void, std::string> emit(std::string_view event, const app::Json& payload) override {
    if (!is_valid_event_name(event)) return std::unexpected("invalid event name `" + std::string(event) + "`");
    // `replace` turns invalid UTF-8 into the replacement character where dump would otherwise
    // throw. Serialising here, on the caller's thread, means the payload need not outlive the
    // call.
    std::string json = payload.dump(-1, ' ', false, app::Json::error_handler_t::replace);
    // The closure owns copies, since `event` is a view that may end with the caller. Off the main
    // loop's thread, success means queued, not delivered.
    run_on_main([&shell = shell_, name = std::string(event), json = std::move(json)] { shell.deliver_event(name, json); });
    return {};
  }

 private:
  Shell& shell_;
};

}  // namespace

// Dereferences the pointer unchecked: set_shell comes first. The pointer is borrowed, not owned.
Shell& shell() { return *g_shell; }
void set_shell(Shell* s) { g_shell = s; }

std::shared_ptr<app::EventSink> make_shell_event_sink(Shell& s) { return std::make_shared<ShellEvents>(s); }

void run_on_main(std::function<void()> fn) {
  // The test is ownership of the default main context, which the main thread has while its loop
  // runs. Before that, a call from the main thread is queued as well.
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  // Queued functions share one priority and so run in the order they were added; a direct call on
  // the main thread can still overtake them.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(fn)), delete_queued);
}

Shell::Shell(ShellConfig config, ShellOptions options, std::string invoke_key)
    : config_(std::move(config)), options_(std::move(options)), invoke_key_(std::move(invoke_key)) {}

WebKitWebContext* Shell::web_context() {
  if (context_ == nullptr) {
    // The webviews' own storage lives in the application-data folder, so that a fresh folder
    // is a fresh interface.
    auto data = app_->folders().data_dir();
    if (data) {
      std::string base = (*data / "webview" / "data").string();
      std::string cache = (*data / "webview" / "cache").string();
      WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
          "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
      context_ = webkit_web_context_new_with_website_data_manager(manager);
      g_object_unref(manager);
    } else {
      // The default context is borrowed from WebKit, so a reference is added: context_ then owns
      // one in both branches.
      context_ = WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_context_get_default()));
    }
    install_schemes(*this, context_);
  }
  return context_;
}

void install_schemes(Shell& s, WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {kAppScheme, kAssetScheme}) {
    std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    // Lets the pages fetch across the two schemes under CORS; the Access-Control-Allow-Origin
    // header of the asset answers depends on it.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  // The handlers keep a plain pointer to the shell, which therefore has to outlive the context.
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_app, &s, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), serve_asset, &s, nullptr);
  if (s.options().automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &s);
  }
}

WebviewEntry* Shell::create_window(const std::string& label, const std::string& title, int width, int height,
                                   int min_width, int min_height, const std::string& page,
                                   const std::function<void(GtkWindow*, WebKitWebView*)>& before_show) {
  // A label names one window at a time; a duplicate gives null and leaves the existing window as
  // it is, so callers check the result.
  if (find(label) != nullptr) return nullptr;
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  std::string script = bridge_script(invoke_key_, label);
  const char* allow[] = {"velmora-app://localhost/*", nullptr};
  // The bridge, built with the invoke key, goes into the top frame of the application's own pages,
  // before their scripts run. Subframes and about:blank, which the navigation policy allows, do
  // not get it.
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, user_script);
  webkit_user_script_unref(user_script);
  install_ipc(*this, manager, label);

  // These properties can be set only at construction, which is why the view is made with
  // g_object_new.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "user-content-manager",
                                            manager, "is-controlled-by-automation",
                                            options_.automation && label == "main" ? TRUE : FALSE, nullptr));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, options_.automation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);

  GtkWidget* window = gtk_application_window_new(gtk_app_);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GdkGeometry hints{};
  hints.min_width = min_width;
  hints.min_height = min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The window takes over the view's floating reference, so `view` in the entry lives as long as
  // the window holds it.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);

  // Registered before the load and before_show, so that find already knows the window. The
  // unique_ptr keeps the entry's address stable when the vector grows; `raw` is valid until
  // forget.
  auto entry = std::make_unique<WebviewEntry>(WebviewEntry{label, GTK_WINDOW(window), view});
  WebviewEntry* raw = entry.get();
  webviews_.push_back(std::move(entry));
  std::string url = std::string(kAppOrigin) + "/" + page;
  webkit_web_view_load_uri(view, url.c_str());
  if (before_show) before_show(GTK_WINDOW(window), view);
  gtk_widget_show_all(window);
  return raw;
}

WebviewEntry* Shell::find(const std::string& label) {
  for (auto& e : webviews_) {
    if (e->label == label) return e.get();
  }
  return nullptr;
}

WebviewEntry* Shell::find(WebKitWebView* view) {
  for (auto& e : webviews_) {
    if (e->view == view) return e.get();
  }
  return nullptr;
}

void Shell::forget(GtkWindow* window) {
  for (const auto& e : webviews_) {
    if (e->window != window) continue;
    // The timer and the close state go first, while the entry still holds the label. A later
    // window under the same label would otherwise start out cleared, or be closed by the old
    // timer.
    if (auto it = closing_.find(e->label); it != closing_.end()) {
      if (it->second.timer != 0) g_source_remove(it->second.timer);
      closing_.erase(it);
    }
  }
  std::erase_if(webviews_, [window](const auto& e) { return e->window == window; });
}

namespace {

// How long an unanswered close request waits for the page before the window closes anyway. It
// is sent again each second meanwhile: a page still loading when the first came had no
// listener yet (the page takes it once, see the interface's close).
constexpr int kCloseWaitSeconds = 5;

// Owned by the timer source, which deletes it when removed. It holds the label, not the entry,
// because the window may be gone at the next tick. `asked` starts at 1 for the request that
// request_close sends itself.
struct CloseWait {
  Shell* shell;
  std::string label;
  int asked = 1;
};

void send_close_request(WebviewEntry& e) {
  std::string script = event_script("close-requested", "null");
  webkit_web_view_evaluate_javascript(e.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_close_wait_tick(gpointer data) {
  auto* wait = static_cast<CloseWait*>(data);
  // Requests go out at about 0, 1, 2, 3 and 4 seconds, taking `asked` from 1 to 5; the tick at 5
  // seconds finds 5 and gives up.
  if (wait->asked >= kCloseWaitSeconds) {
    wait->shell->close_unanswered(wait->label);
    return G_SOURCE_REMOVE;
  }
  ++wait->asked;
  if (WebviewEntry* e = wait->shell->find(wait->label)) send_close_request(*e);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void Shell::request_close(const std::string& label) {
  WebviewEntry* e = find(label);
  if (e == nullptr) return;
  CloseState& state = closing_[label];
  // Asking again replaces the running timer, so the page gets the full wait anew and no two timers
  // run for one label.
  if (state.timer != 0) g_source_remove(state.timer);
  state.timer = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, 1, on_close_wait_tick, new CloseWait{this, label},
                                           [](gpointer d) { delete static_cast<CloseWait*>(d); });
  send_close_request(*e);
}

void Shell::close_unanswered(const std::string& label) {
  // Timer 0 keeps forget from removing the source whose callback is still running; `cleared` is
  // set before the window is told to close.
  closing_[label] = CloseState{true, 0};  // the timer that called ends by itself
  WebviewEntry* e = find(label);
  if (e == nullptr) return;
  util_io::log_warn("velmora_shell::windows", "close: the page of `{}` did not answer; the window closes", label);
  if (is_popup(*e)) popup_close_unanswered(*this, label);
  // Looked up again, since the popup handling may have removed the entry that `e` points to.
  if (WebviewEntry* still = find(label)) gtk_window_close(still->window);
}

bool Shell::close_cleared(const std::string& label) const {
  auto it = closing_.find(label);
  return it != closing_.end() && it->second.cleared;
}

void Shell::clear_close(const std::string& label) {
  hold_close(label);
  // Indexing creates the state if there is none, so a window that was never asked can be cleared
  // too.
  closing_[label].cleared = true;
}

// Stops the countdown without clearing the window: from here it waits for the page with no time
// limit. The id is zeroed because a removed source must not be removed twice.
void Shell::hold_close(const std::string& label) {
  auto it = closing_.find(label);
  if (it == closing_.end()) return;
  if (it->second.timer != 0) g_source_remove(it->second.timer);
  it->second.timer = 0;
}

void Shell::reset_close(const std::string& label) {
  hold_close(label);
  if (auto it = closing_.find(label); it != closing_.end()) it->second.cleared = false;
}

// The script is built once and sent to each view without a callback, so a failure inside a page is
// not reported here.
void Shell::deliver_event(const std::string& event, const std::string& payload_json) {
  std::string script = event_script(event, payload_json);
  for (auto& e : webviews_) {
    webkit_web_view_evaluate_javascript(e->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace velmora::shell

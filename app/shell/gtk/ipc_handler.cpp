// The calls of every webview, by both roads: a script message, or a long call's POST to the
// application's own scheme. Either way a call {cmd, args, key} is checked (origin, key, the
// window's permission set), then dispatched; its reply {ok, value | error} goes back on the
// main thread, however the body ran.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell.hpp"
#include "velmora/app/dispatcher.hpp"
#include "velmora/shell/ipc.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::shell {

namespace {

// Keeps the reply handle until the answer is sent.
struct PendingReply {
  explicit PendingReply(WebKitScriptMessageReply* r) : reply(webkit_script_message_reply_ref(r)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // The last holder may be a worker thread (a task's responder); WebKit's objects are let go on
  // the main thread only.
  ~PendingReply() {
    if (g_main_context_is_owner(g_main_context_default())) {
      webkit_script_message_reply_unref(reply);
      return;
    }
    g_idle_add(
        [](gpointer r) -> gboolean {
          webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(r));
          return G_SOURCE_REMOVE;
        },
        reply);
  }
  WebKitScriptMessageReply* reply;
};

// Replies travel as one JSON text that the bridge parses in the page: a text crosses whole and
// keeps its keys' order, and is several times quicker than an object graph for a large reply
// (a 2,000-document binder). They are built in a context of their own, as the message's context
// does not outlive the signal and most replies come later. WebKit still reads the value after
// return_value answers, so it is let go only a while later: dropped at once, a large reply was
// freed under WebKit and the page's heap broke within a few replies.
constexpr guint kReplyKeepSeconds = 5;

JSCContext* reply_context() {
  static JSCContext* context = jsc_context_new();
  return context;
}

std::string reply_text(bool ok, const app::Json& value) {
  app::Json answer = app::Json::object();
  answer["ok"] = ok;
  answer[ok ? "value" : "error"] = value;
  return answer.dump(-1, ' ', false, app::Json::error_handler_t::replace);
}

void send(const std::shared_ptr<PendingReply>& pending, bool ok, const app::Json& value) {
  std::string text = reply_text(ok, value);
  JSCValue* js = jsc_value_new_string(reply_context(), text.c_str());
  webkit_script_message_reply_return_value(pending->reply, js);
  g_timeout_add_seconds(
      kReplyKeepSeconds,
      [](gpointer v) -> gboolean {
        g_object_unref(v);
        return G_SOURCE_REMOVE;
      },
      js);
}

// Answers a call once, on the main thread, by the road it came.
using Answer = std::function<void(bool ok, const app::Json& value)>;

void dispatch(Shell& s, app::Call call, const Answer& answer) {
  const std::string name = call.name;
  if (!app::invoke_handler(s.app(), std::move(call))) {
    answer(false, app::Json(app::command_not_found_message(name)));
  }
}

// What both roads share once the call's name and key are known: the checks against the
// calling window, then the plugin commands or the dispatcher. `args_of` makes the arguments;
// the dispatcher calls it on the worker that runs the command.
void route(Shell& s, const std::string& label, std::string name, const std::string& key,
           std::function<app::Json()> args_of, Answer answer) {
  WebviewEntry* entry = s.find(label);
  const char* page = entry ? webkit_web_view_get_uri(entry->view) : nullptr;
  CallCheck check{page ? page : "", key, s.invoke_key(), label, name};
  if (auto refusal = refuse_call(check)) {
    answer(false, app::Json(*refusal));
    return;
  }
  if (name.starts_with("plugin:")) {
    bool handled = handle_plugin_command(s, label, name, args_of(), [answer](bool ok, app::Json v) {
      run_on_main([answer, ok, v = std::move(v)] { answer(ok, v); });
    });
    if (!handled) answer(false, app::Json("plugin command " + name + " not found"));
    return;
  }
  app::Call call;
  call.name = name;
  call.decode = [args_of = std::move(args_of)] { return app::Payload::json(args_of()); };
  call.window_label = label;
  call.respond = [answer](app::Reply r) {
    run_on_main([answer, r = std::move(r)] { answer(r.ok, r.value); });
  };
  if (!opens_another_project(name)) {
    dispatch(s, std::move(call), answer);
    return;
  }
  // The interface closes the popups before it opens another project; whatever road skipped
  // that, the popups save into their own project and go first. One that could not save keeps
  // the open project in place.
  close_popups(s, [&s, answer, call = std::move(call)](app::Json result) mutable {
    if (!result["kept"].empty()) {
      const app::Json& kept = result["kept"][0];
      answer(false,
             app::Json{{"kind", "internal"},
                       {"message", "the popup window " + kept.value("title", std::string()) +
                                       " could not save its text: " + kept.value("message", std::string())}});
      return;
    }
    dispatch(s, std::move(call), answer);
  });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const std::string& label = *static_cast<std::string*>(data);
  Shell& s = shell();
  auto pending = std::make_shared<PendingReply>(reply);
  Answer answer = [pending](bool ok, const app::Json& v) { send(pending, ok, v); };

  // The name and the key are read from the message itself; the whole message is made JSON text
  // here (the message lives only as long as this signal) but parsed where the command runs.
  // Long calls take the other road, as this conversion holds the window's main thread.
  auto string_property = [value](const char* key) -> std::optional<std::string> {
    JSCValue* v = jsc_value_object_get_property(value, key);
    std::optional<std::string> out;
    if (v != nullptr && jsc_value_is_string(v)) {
      gchar* text = jsc_value_to_string(v);
      out = text ? std::string(text) : std::string();
      g_free(text);
    }
    if (v != nullptr) g_object_unref(v);
    return out;
  };
  std::optional<std::string> cmd = jsc_value_is_object(value) && !jsc_value_is_array(value) ? string_property("cmd") : std::nullopt;
  gchar* raw = cmd ? jsc_value_to_json(value, 0) : nullptr;
  if (raw == nullptr) {
    answer(false, app::Json(std::string(kMalformedCall)));
    return TRUE;
  }
  std::shared_ptr<gchar> text(raw, g_free);
  // The call's arguments from the message's text: an object's "args", else none.
  auto args_of = [text] {
    app::Json message = app::Json::parse(text.get(), nullptr, false);
    if (message.is_object() && message.contains("args")) return std::move(message["args"]);
    return app::Json(app::Json::object());
  };
  route(s, label, std::move(*cmd), string_property("key").value_or(""), std::move(args_of), std::move(answer));
  return TRUE;
}

// A long call's request, held until its reply is sent. WebKit's objects are let go on the main
// thread only; a request dropped unanswered still ends, so that the page's fetch settles.
struct PendingRequest {
  explicit PendingRequest(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;
  ~PendingRequest() {
    auto finish = [request = request, answered = answered] {
      if (!answered) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the call was not answered");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
      }
      g_object_unref(request);
    };
    if (g_main_context_is_owner(g_main_context_default())) finish();
    else run_on_main(finish);
  }
  WebKitURISchemeRequest* request;
  bool answered = false;
};

void respond_to_request(const std::shared_ptr<PendingRequest>& pending, bool ok, const app::Json& value) {
  if (pending->answered) return;
  pending->answered = true;
  std::string text = reply_text(ok, value);
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json; charset=utf-8");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json; charset=utf-8");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(pending->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

struct BodyRead {
  Shell* shell;
  std::string label;
  std::shared_ptr<PendingRequest> pending;
};

// The body is in memory: it is parsed on a worker, and the call goes its way from the main
// thread, where the calling window is looked up.
void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  auto* sink = G_MEMORY_OUTPUT_STREAM(source);
  GError* error = nullptr;
  gssize n = g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), result, &error);
  auto pending = read->pending;
  if (n < 0) {
    util_io::log_warn("velmora_shell::ipc", "long call: the body could not be read: {}",
                      error ? error->message : "unknown error");
    if (error) g_error_free(error);
    g_object_unref(sink);
    respond_to_request(pending, false, app::Json(std::string(kMalformedCall)));
    return;
  }
  GBytes* body = g_memory_output_stream_steal_as_bytes(sink);
  g_object_unref(sink);
  Shell* s = read->shell;
  s->app()->runtime().spawn([s, label = std::move(read->label), pending, body] {
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    auto call = read_call_text(std::string_view(bytes ? bytes : "", size));
    g_bytes_unref(body);
    run_on_main([s, label, pending, call = std::move(call)]() mutable {
      Answer answer = [pending](bool ok, const app::Json& v) { respond_to_request(pending, ok, v); };
      if (!call) {
        answer(false, app::Json(call.error()));
        return;
      }
      auto args = std::make_shared<app::Json>(std::move(call->args));
      route(*s, label, std::move(call->command), call->key, [args] { return std::move(*args); }, std::move(answer));
    });
  });
}

void free_label(gpointer data, GClosure*) { delete static_cast<std::string*>(data); }

}  // namespace

void serve_long_call(Shell& s, WebKitURISchemeRequest* request) {
  auto pending = std::make_shared<PendingRequest>(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  WebviewEntry* entry = view ? s.find(view) : nullptr;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    respond_to_request(pending, false, app::Json(std::string(kMalformedCall)));
    return;
  }
  // Read without holding the main loop: the stream's bytes land in memory, a chunk at a time.
  GOutputStream* sink = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(sink, body,
                               GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                        G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, on_body_read,
                               new BodyRead{&s, entry ? entry->label : std::string(), pending});
  g_object_unref(body);
}

void install_ipc(Shell&, WebKitUserContentManager* manager, const std::string& label) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velmora", nullptr);
  g_signal_connect_data(manager, "script-message-with-reply-received::velmora", G_CALLBACK(on_message),
                        new std::string(label), free_label, GConnectFlags(0));
}

}  // namespace velmora::shell

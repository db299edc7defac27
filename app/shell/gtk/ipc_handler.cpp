// The one message handler of every webview: a call {cmd, args, key} is checked (origin, key,
// the window's permission set), then dispatched; its reply {ok, value | error} goes back on the
// main thread, however the body ran.
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell.hpp"
#include "velmora/app/dispatcher.hpp"
#include "velmora/shell/call_text.hpp"
#include "velmora/shell/ipc.hpp"
#include "velmora/shell/text_bases.hpp"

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

void send(const std::shared_ptr<PendingReply>& pending, bool ok, const app::Json& value) {
  app::Json answer = app::Json::object();
  answer["ok"] = ok;
  answer[ok ? "value" : "error"] = value;
  std::string text = answer.dump(-1, ' ', false, app::Json::error_handler_t::replace);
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

void dispatch(Shell& s, app::Call call, const std::shared_ptr<PendingReply>& pending) {
  const std::string name = call.name;
  if (!app::invoke_handler(s.app(), std::move(call))) {
    send(pending, false, app::Json(app::command_not_found_message(name)));
  }
}

// The long texts of a call's arguments (`kLiftedTextDepth` levels down), read straight from the
// page's value and left null in it (see `LiftedText`). A text whose conversion stopped at half a
// character stays where it was, for the JSON road to mend.
void lift_long_texts(JSCValue* object, std::vector<std::string>& path, std::vector<LiftedText>& out) {
  gchar** names = jsc_value_object_enumerate_properties(object);
  for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
    JSCValue* v = jsc_value_object_get_property(object, *name);
    if (v == nullptr) continue;
    path.emplace_back(*name);
    if (jsc_value_is_string(v)) {
      JSCValue* length = jsc_value_object_get_property(v, "length");
      const double units = length != nullptr && jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
      if (length != nullptr) g_object_unref(length);
      if (units >= static_cast<double>(kLiftedTextMin)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(v);
        gsize size = 0;
        const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        std::string text(data ? data : "", data ? size : 0);
        if (bytes != nullptr) g_bytes_unref(bytes);
        if (static_cast<double>(utf16_length(text)) == units) {
          JSCValue* null = jsc_value_new_null(jsc_value_get_context(object));
          jsc_value_object_set_property(object, *name, null);
          g_object_unref(null);
          out.push_back({path, std::move(text)});
        }
      }
    } else if (jsc_value_is_object(v) && !jsc_value_is_array(v) && path.size() < kLiftedTextDepth) {
      lift_long_texts(v, path, out);
    }
    path.pop_back();
    g_object_unref(v);
  }
  g_strfreev(names);
}

std::vector<LiftedText> lift_long_texts(JSCValue* message) {
  std::vector<LiftedText> out;
  JSCValue* args = jsc_value_object_get_property(message, "args");
  if (args == nullptr) return out;
  std::vector<std::string> path;
  if (jsc_value_is_object(args) && !jsc_value_is_array(args)) lift_long_texts(args, path, out);
  g_object_unref(args);
  return out;
}

TextBases& text_bases() {
  static TextBases bases;
  return bases;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const std::string& label = *static_cast<std::string*>(data);
  Shell& s = shell();
  auto pending = std::make_shared<PendingReply>(reply);

  // The name and the key are read from the message itself; the message is made JSON text here
  // (it lives only as long as this signal), its long texts taken out first, and parsed where the
  // command runs: a save's long text made JSON or parsed on this thread would hold back the
  // window's frames and the key events behind them.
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
  // How the call's long texts cross (see TextBases), taken out of the message before it is made
  // JSON text.
  auto texts = std::make_shared<app::Json>();
  if (cmd) {
    JSCValue* given = jsc_value_object_get_property(value, "texts");
    if (given != nullptr && !jsc_value_is_undefined(given)) {
      gchar* json = jsc_value_to_json(given, 0);
      const bool deep = json != nullptr && nested_deeper_than(json, kMaxCallNesting);
      if (!deep) *texts = app::Json::parse(json ? json : "null", nullptr, false);
      g_free(json);
      if (deep) {
        g_object_unref(given);
        send(pending, false, app::Json("invoke refused: arguments nested too deeply"));
        return TRUE;
      }
      jsc_value_object_delete_property(value, "texts");
    }
    if (given != nullptr) g_object_unref(given);
  }
  auto lifted = std::make_shared<std::vector<LiftedText>>(cmd ? lift_long_texts(value) : std::vector<LiftedText>{});
  gchar* raw = cmd ? jsc_value_to_json(value, 0) : nullptr;
  if (raw == nullptr) {
    send(pending, false, app::Json("invoke refused: malformed call"));
    return TRUE;
  }
  std::shared_ptr<gchar> text(raw, g_free);
  if (nested_deeper_than(text.get(), kMaxCallNesting)) {
    send(pending, false, app::Json("invoke refused: arguments nested too deeply"));
    return TRUE;
  }
  auto args_of = [text, lifted] { return call_arguments(text.get(), *lifted); };
  std::string name = std::move(*cmd);
  std::string key = string_property("key").value_or("");
  WebviewEntry* entry = s.find(label);
  const char* page = entry ? webkit_web_view_get_uri(entry->view) : nullptr;
  CallCheck check{page ? page : "", key, s.invoke_key(), label, name};
  if (auto refusal = refuse_call(check)) {
    send(pending, false, app::Json(*refusal));
    return TRUE;
  }
  if (name.starts_with("plugin:")) {
    // Nothing may leave a GTK signal handler by exception: that ends the application. A plugin
    // that throws (a JSON read of an argument of the wrong type) answers its call with the error
    // instead, and a call is answered once, whichever comes first.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto reply = [pending, answered](bool ok, app::Json v) {
      if (answered->exchange(true)) return;
      run_on_main([pending, ok, v = std::move(v)] { send(pending, ok, v); });
    };
    try {
      if (!handle_plugin_command(s, label, name, args_of(), reply)) {
        reply(false, app::Json("plugin command " + name + " not found"));
      }
    } catch (const std::exception& e) {
      reply(false, app::Json("plugin command " + name + " failed: " + e.what()));
    }
    return TRUE;
  }
  // A text sent as the change from one sent before: its base is found now, so that it is not let
  // go before the call is read, and the page told at once when it is gone.
  auto bases = find_bases(text_bases(), *texts);
  if (!bases) {
    send(pending, false, app::Json(std::string(kTextBaseGone)));
    return TRUE;
  }
  app::Call call;
  call.name = name;
  call.decode = [args_of = std::move(args_of), texts, bases = std::move(*bases)] {
    app::Payload payload = app::Payload::json(args_of());
    if (texts->is_discarded() || texts->is_null()) return payload;
    app::Json& args = std::get<app::Json>(payload.data);
    if (auto applied = apply_texts(args, *texts, bases, text_bases()); !applied) {
      // The call is answered as one with a wrong argument, under each key a text was meant for.
      const std::string fault = "its long text could not be read: " + applied.error();
      for (const auto& entry : *texts) {
        if (entry.is_object() && entry.contains("path") && entry["path"].is_array() && !entry["path"].empty() &&
            entry["path"][0].is_string()) {
          payload.argument_faults.emplace(entry["path"][0].get<std::string>(), fault);
        }
      }
      if (payload.argument_faults.empty()) payload.argument_faults.emplace("args", fault);
    }
    return payload;
  };
  call.window_label = label;
  call.respond = [pending](app::Reply r) {
    run_on_main([pending, r = std::move(r)] { send(pending, r.ok, r.value); });
  };
  if (!opens_another_project(name)) {
    dispatch(s, std::move(call), pending);
    return TRUE;
  }
  // The interface closes the popups before it opens another project; whatever road skipped
  // that, the popups save into their own project and go first. One that could not save keeps
  // the open project in place.
  close_popups(s, [&s, pending, call = std::move(call)](app::Json result) mutable {
    if (!result["kept"].empty()) {
      const app::Json& kept = result["kept"][0];
      send(pending, false,
           app::Json{{"kind", "internal"},
                     {"message", "the popup window " + kept.value("title", std::string()) +
                                     " could not save its text: " + kept.value("message", std::string())}});
      return;
    }
    dispatch(s, std::move(call), pending);
  });
  return TRUE;
}

void free_label(gpointer data, GClosure*) { delete static_cast<std::string*>(data); }

}  // namespace

void install_ipc(Shell&, WebKitUserContentManager* manager, const std::string& label) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "velmora", nullptr);
  g_signal_connect_data(manager, "script-message-with-reply-received::velmora", G_CALLBACK(on_message),
                        new std::string(label), free_label, GConnectFlags(0));
}

}  // namespace velmora::shell

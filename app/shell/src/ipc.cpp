/*
 * Decides which calls from a web page reach the application's commands, and builds the scripts
 * that connect a page to it. A key drawn by draw_invoke_key() is embedded by bridge_script() and
 * sent back with each invoke; refuse_call() then checks the page's origin, the key and the
 * window's right to the command, in that order. Rights follow from the kind of window, which is
 * read from its label. Events go the other way, through event_script() into the bridge's
 * listeners.
 */
#include "velmora/shell/ipc.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "velmora/shell/bundle.hpp"

namespace velmora::shell {

namespace {

// What a document, notes or entry popup calls: reading and saving its document, its comments,
// spelling and grammar, the settings it shares with the main window, its own window.
constexpr std::string_view kPopupCommands[] = {
    "get_app_version", "log_event", "set_webview_background_cmd", "read_document_cmd", "write_document_cmd",
    "list_binder", "list_binder_meta", "get_project_meta", "list_comments_cmd", "create_comment_cmd",
    "add_comment_reply_cmd", "resolve_comment_cmd", "delete_comment_cmd", "set_comment_orphaned_cmd",
    "check_text", "suggest", "add_to_dictionary", "list_dictionary", "available_languages", "check_grammar",
    "lt_get_status", "thesaurus_lookup", "lemmatize_batch", "pos_tag_batch", "rhyme_keys_batch",
    "read_story_entry_cmd", "save_story_entry_cmd", "get_entry_type_schemas_cmd", "get_relationships_cmd",
    "get_backlinks_cmd", "list_entries_for_autocomplete_cmd", "list_system_fonts", "create_snapshot_cmd",
    "list_snapshots_cmd", "agent_report_open_documents"};
// The mascot: its actions, the assistant it fronts, and closing itself.
constexpr std::string_view kMascotCommands[] = {"get_app_version", "log_event", "set_webview_background_cmd",
                                                "mascot_execute_action", "mascot_close", "mascot_is_open",
                                                "assistant_chat", "assistant_get_status"};
// Plugin commands every window may call: the shared settings and its own window.
constexpr std::string_view kSharedPlugins[] = {"plugin:store|", "plugin:window|", "plugin:event|"};
// What opens a project in place of the open one.
constexpr std::string_view kProjectOpeners[] = {"open_project_cmd", "create_project_cmd", "import_project_cmd"};
// Never callable from a page: a restore replaces the project's files wholesale.
constexpr std::string_view kNoWindow[] = {"restore_backup_cmd"};

template <std::size_t N>
bool contains(const std::string_view (&list)[N], std::string_view value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Matches by prefix, and the trailing "|" in each prefix keeps "plugin:storefront|x" from passing
// as the store plugin.
bool shared_plugin(std::string_view command) {
  return std::any_of(std::begin(kSharedPlugins), std::end(kSharedPlugins),
                     [&](std::string_view p) { return command.starts_with(p); });
}

bool is_hex12(std::string_view text) {
  return text.size() == 12 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A JSON string literal of `text` (which is UTF-8), safe to place in a script.
std::string js_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Escaped so that a "</script" in the text cannot end an enclosing script element.
      case '<': out += "\\u003c"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string draw_invoke_key() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::array<unsigned char, 32> raw{};
  randombytes_buf(raw.data(), raw.size());
  // One character more than the 64 hex digits, because sodium_bin2hex also writes a terminating
  // NUL, which pop_back() then removes.
  std::string hex(raw.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

// Popup labels are a kind, a dash and twelve lowercase hex digits, so "doc-0123456789ab" gives
// "doc" while "doc-1" gives an empty view. The returned views refer to string literals and stay
// valid after the label is gone.
std::string_view window_kind(std::string_view label) {
  if (label == "main") return "main";
  if (label == "mascot") return "mascot";
  for (std::string_view kind : {std::string_view("doc"), std::string_view("notes"), std::string_view("entry")}) {
    if (label.size() == kind.size() + 1 + 12 && label.starts_with(kind) && label[kind.size()] == '-' &&
        is_hex12(label.substr(kind.size() + 1))) {
      return kind;
    }
  }
  return {};
}

bool opens_another_project(std::string_view command) { return contains(kProjectOpeners, command); }

bool window_may_call(std::string_view label, std::string_view command) {
  // Tested before the kind, as the main window would otherwise be granted these commands too.
  if (contains(kNoWindow, command)) return false;
  std::string_view kind = window_kind(label);
  if (kind.empty()) return false;
  if (kind == "main") return true;
  if (shared_plugin(command)) return true;
  if (kind == "mascot") return contains(kMascotCommands, command);
  return contains(kPopupCommands, command);
}

bool is_app_origin(std::string_view uri) {
  // The slash ends the origin, so a longer host name that merely begins with it does not match.
  std::string prefix = std::string(kAppOrigin) + "/";
  return uri.starts_with(prefix);
}

std::optional<std::string> refuse_call(const CallCheck& call) {
  if (!is_app_origin(call.page_uri)) {
    return "invoke refused: the calling page is not the application's own origin";
  }
  // An empty key is refused even when both sides are empty, so an unset expected key lets no call
  // through. The sizes must agree first because sodium_memcmp reads the same count from both
  // buffers; its time does not depend on where they differ.
  if (call.key.empty() || call.expected_key.empty() ||
      call.key.size() != call.expected_key.size() ||
      sodium_memcmp(call.key.data(), call.expected_key.data(), call.key.size()) != 0) {
    return "invoke refused: missing or wrong invoke key";
  }
  if (!window_may_call(call.label, call.command)) {
    return "invoke refused: window `" + std::string(call.label) + "` may not call `" + std::string(call.command) + "`";
  }
  return std::nullopt;
}

bool is_valid_event_name(std::string_view event) {
  return !event.empty() && std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

// Both arguments become JavaScript string literals in the script. The key stays in the closure and
// is not a property of the bridge; invoke() adds it to each message. The native side must answer
// with JSON text holding ok and either value or error, which settles the promise. A second run
// returns early, leaving registered listeners in place. Emitting iterates over a copy of the set
// and catches each listener's exception, so the rest still run.
std::string bridge_script(std::string_view invoke_key, std::string_view window_label) {
  return R"JS((() => {
  if (window.__VELMORA__) return;
  const key = )JS" + js_string(invoke_key) + R"JS(;
  const label = )JS" + js_string(window_label) + R"JS(;
  const handler = window.webkit.messageHandlers.velmora;
  const listeners = new Map();
  const bridge = {
    label,
    invoke(name, args, texts) {
      const call = { cmd: String(name), args: args === undefined ? {} : args, key };
      if (texts !== undefined) call.texts = texts;
      return handler.postMessage(call)
        .then((text) => {
          const reply = JSON.parse(text);
          return reply.ok ? reply.value : Promise.reject(reply.error);
        });
    },
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(fn);
      return () => set.delete(fn);
    },
  };
  Object.defineProperty(bridge, "__emit", {
    value(event, payload) {
      const set = listeners.get(event);
      if (set) for (const fn of [...set]) { try { fn(payload); } catch (e) { console.error(e); } }
    },
  });
  Object.defineProperty(window, "__VELMORA__", { value: Object.freeze(bridge) });
})();)JS";
}

// The payload is pasted in unescaped and must already be valid JSON; only the event name is quoted
// here. A page without the bridge ignores the script.
std::string event_script(std::string_view event, std::string_view payload_json) {
  return "window.__VELMORA__ && window.__VELMORA__.__emit(" + js_string(event) + ", " + std::string(payload_json) +
         ");";
}

}  // namespace velmora::shell

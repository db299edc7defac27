// The page side of the application commands: the per-process invoke key, the check every call
// passes before it reaches the dispatcher (origin, key, the window's permission set), and the
// one script the shell injects into its pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::shell {

// 32 random bytes as 64 lowercase hexadecimal characters, drawn once per process.
std::string draw_invoke_key();

// Whether the window with `label` may call `command` (an application command or a plugin
// command "plugin:<name>|<command>"). The main window may call everything but the backup
// restore; popups and the mascot only what their routes need; unknown labels nothing.
bool window_may_call(std::string_view label, std::string_view command);

// Whether `command` puts another project in place of the open one (open, create, import): the
// popups of the open project save and close before it runs, so that none saves into the next.
bool opens_another_project(std::string_view command);

// The window kind of a label: "main", "mascot", "doc", "notes", "entry", or empty.
std::string_view window_kind(std::string_view label);

struct CallCheck {
  std::string_view page_uri;     // the calling webview's current URI
  std::string_view key;          // the key the call carried (empty when none)
  std::string_view expected_key; // this process's key
  std::string_view label;        // the calling window
  std::string_view command;
};

// The refusal text, or nothing when the call may go on.
std::optional<std::string> refuse_call(const CallCheck& call);

// Whether `uri` belongs to the application's own origin.
bool is_app_origin(std::string_view uri);

// The script injected at document start into the application's pages: `window.__VELMORA__`
// with invoke(name, args) → promise and listen(event, handler) → unlisten.
std::string bridge_script(std::string_view invoke_key, std::string_view window_label);

// The script that hands an event to a page's listeners; `payload_json` is serialised JSON.
std::string event_script(std::string_view event, std::string_view payload_json);

// Event names the pages may receive: letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view event);

}  // namespace velmora::shell

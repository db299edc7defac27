// The shell's own plugin commands, "plugin:<name>|<command>": the shared settings store,
// native file dialogs, reading files inside the file-system scope, the URL opener, window and
// event control, relaunch and exit, and the updater's check.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <thread>

#include "shell.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/shell/dialog_filters.hpp"
#include "velmora/shell/http_client.hpp"
#include "velmora/shell/plugins.hpp"
#include "velmora/shell/run_events.hpp"
#include "velmora/shell/updater.hpp"
#include "velmora/util-io/log.hpp"

// POSIX leaves this declaration to the program. The opener passes it on so that xdg-open starts
// with this process's environment, desktop session variables included.
extern char** environ;

namespace velmora::shell {

namespace {

using app::Json;

// Files the writer picked in a dialog this run (main thread only).
std::set<std::filesystem::path>& picked_files() {
  // on_dialog_response adds to this set and fs() reads it to widen the scope. Nothing here removes
  // an entry, so a pick stays readable until the process ends; folders and save targets are
  // recorded as well.
  static std::set<std::filesystem::path> files;
  return files;
}

// A missing key and a value of another type both come back as an empty string, so a caller can't
// tell them apart from text that is really empty.
std::string text_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The store a call names with `path`: "recent-projects.json" (the interface's recent list), or
// settings.json when absent.
app::SettingsStore* store_for(Shell& s, const Json& args) {
  // Just these two names are accepted and neither is used as a file path, so a page can't reach
  // another file by naming it. Null tells the caller that the store is unknown.
  std::string path = text_arg(args, "path");
  if (path.empty() || path == "settings.json") return &s.app()->settings();
  if (path == "recent-projects.json") {
    // Opened at the first use and kept for the rest of the run, so that every window works on the
    // same instance.
    static app::SettingsStore recent(s.app()->folders().recent_projects_file());
    return &recent;
  }
  return nullptr;
}

// Each command answers exactly once and returns. "get" answers null both for a key that is absent
// and for one that holds null; "has" tells the two apart.
void store(Shell& s, const std::string& command, const Json& args, const PluginReply& reply) {
  app::SettingsStore* chosen = store_for(s, args);
  if (chosen == nullptr) return reply(false, Json("unknown store " + text_arg(args, "path")));
  auto& settings = *chosen;
  auto fail = [&](const app::SettingsError& e) { reply(false, Json(e.message)); };
  std::string key = text_arg(args, "key");
  if (command == "get") {
    auto v = settings.get(key);
    if (!v) return fail(v.error());
    return reply(true, v->value_or(Json(nullptr)));
  }
  if (command == "has") {
    auto v = settings.get(key);
    if (!v) return fail(v.error());
    return reply(true, Json(v->has_value()));
  }
  if (command == "set") {
    // A set without a value stores null. The contains test is also needed because indexing a const
    // Json with a key it lacks is undefined.
    auto ok = settings.set(key, args.contains("value") ? args["value"] : Json(nullptr));
    return ok ? reply(true, Json(nullptr)) : fail(ok.error());
  }
  if (command == "delete") {
    auto ok = settings.remove(key);
    return ok ? reply(true, Json(nullptr)) : fail(ok.error());
  }
  if (command == "keys") {
    auto keys = settings.keys();
    return keys ? reply(true, Json(*keys)) : fail(keys.error());
  }
  if (command == "save") {
    auto ok = settings.save();
    return ok ? reply(true, Json(nullptr)) : fail(ok.error());
  }
  reply(false, Json("unknown store command " + command));
}

// What the response handler needs once dialog() has returned. It is allocated there, carried as
// the signal's data and freed by on_dialog_response.
struct DialogJob {
  PluginReply reply;
  bool multiple = false;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back, so the job is freed on either path below.
  std::unique_ptr<DialogJob> job(static_cast<DialogJob*>(data));
  if (response != GTK_RESPONSE_ACCEPT) {
    // Cancelling isn't an error: the page gets a successful answer that holds null.
    job->reply(true, Json(nullptr));
  } else {
    Json paths = Json::array();
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      paths.push_back(static_cast<char*>(f->data));
      // Recording the pick is what lets a later fs command read a file outside the configured
      // scope.
      picked_files().insert(static_cast<char*>(f->data));
    }
    g_slist_free_full(files, g_free);
    // The shape follows what was asked for, not how many files were picked: with `multiple`, one
    // file still arrives as an array of one, and without it the answer is a bare string, or null
    // if the list is empty.
    job->reply(true, job->multiple ? paths : (paths.empty() ? Json(nullptr) : paths[0]));
  }
  // A native chooser is owned by whoever created it, so the reference from dialog() is dropped
  // here, after the last use.
  g_object_unref(dialog);
}

// Null when no window has that label; GTK then shows the dialog without a parent.
GtkWindow* parent_of(Shell& s, const std::string& label) {
  WebviewEntry* e = s.find(label);
  return e ? e->window : nullptr;
}

// Message boxes are answered before this returns. File choosers return at once, and their reply
// comes later from on_dialog_response.
void dialog(Shell& s, const std::string& label, const std::string& command, const Json& args,
            const PluginReply& reply) {
  std::string title = text_arg(args, "title");
  if (command == "message" || command == "confirm") {
    // The text goes in through "%s" so that a percent sign in it, as in "50% done", is shown and
    // not read as a format.
    GtkWidget* box = gtk_message_dialog_new(parent_of(s, label), GTK_DIALOG_MODAL,
                                            command == "confirm" ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                            command == "confirm" ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                            text_arg(args, "message").c_str());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    // Return answers OK, Escape cancels, as a confirmation does on every desktop.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    // Runs a nested main loop until the box is answered, so other main-thread work goes on
    // meanwhile. Any response but OK, closing the box included, answers false.
    gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return reply(true, Json(response == GTK_RESPONSE_OK));
  }
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  bool directory = args.value("directory", false);
  // Read before the chooser exists: a flag of the wrong type throws, and the chooser would leak.
  bool multiple = args.value("multiple", false);
  // "save" is tested first, so a directory flag has no effect on it; "open" with that flag picks a
  // folder.
  if (command == "save") action = GTK_FILE_CHOOSER_ACTION_SAVE;
  else if (command == "pick_folder" || directory) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  else if (command != "open") return reply(false, Json("unknown dialog command " + command));
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent_of(s, label), action, nullptr, nullptr);
  // The flag is kept only for opening files. A save or folder request that sets `multiple` still
  // shows a single choice and gets a single path, so the chooser and the reply agree.
  auto* job = new DialogJob{reply, multiple && action == GTK_FILE_CHOOSER_ACTION_OPEN};
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), job->multiple);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  if (auto name = text_arg(args, "defaultPath"); !name.empty()) {
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), std::filesystem::path(name).filename().c_str());
  }
  // Filters match file names and have no use when a folder is being picked.
  if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
    for (const FileFilter& f : dialog_filters(args)) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the floating reference
    }
  }
  g_signal_connect(chooser, "response", G_CALLBACK(on_dialog_response), job);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void fs(Shell& s, const std::string& command, const Json& args, const PluginReply& reply) {
  std::filesystem::path path = text_arg(args, "path");
  // The scope is tested before the command, so a path outside it gets the same refusal whatever
  // was asked.
  if (!fs_scope_allows(path, picked_files(), s.app()->fs_scope())) {
    return reply(false, Json("forbidden path: " + path.string()));
  }
  if (command != "read_file" && command != "read_text_file") return reply(false, Json("unknown fs command " + command));
  auto bytes = read_in_fs_scope(path, picked_files(), s.app()->fs_scope());
  if (!bytes) return reply(false, Json(bytes.error()));
  if (command == "read_text_file") return reply(true, Json(*bytes));
  // Bytes go out as an array of numbers. Reading them as unsigned keeps 0xFF at 255, where a
  // signed char would give -1.
  Json array = Json::array();
  for (unsigned char c : *bytes) array.push_back(c);
  reply(true, array);
}

void opener(const std::string& command, const Json& args, const PluginReply& reply) {
  // "open_path" reads `path` and any other command reads `url`. A missing argument becomes an
  // empty string and goes through the same test as the rest.
  std::string target = text_arg(args, command == "open_path" ? "path" : "url");
  if (!opener_may_open(target)) return reply(false, Json("the opener does not open " + target));
  std::string program = "xdg-open";
  // The target is passed as one argument with no shell in between, so spaces and quotes in it have
  // no special meaning. argv takes writable pointers, hence the local strings.
  char* argv[] = {program.data(), target.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and doesn't report through errno, so `rc` is what
  // strerror gets.
  if (int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); rc != 0) {
    return reply(false, Json("could not start xdg-open: " + std::string(std::strerror(rc))));
  }
  // The child has to be waited for or it stays as a zombie. A detached thread does so without
  // holding up the main loop. The reply that follows means that xdg-open was started, not that the
  // target was opened.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  reply(true, Json(nullptr));
}

void window(Shell& s, const std::string& label, const std::string& command, const Json& args,
            const PluginReply& reply) {
  if (command == "close_popups") {
    // Before another project opens: the popups save into the project they belong to, then go.
    if (label != "main") return reply(false, Json("window `" + label + "` may act only on itself"));
    // The reply is copied into the callback because it may be called long after this function has
    // returned, when the last popup has closed or refused.
    return close_popups(s, [reply](Json result) { reply(true, std::move(result)); });
  }
  // Without a label a window acts on itself. A label of the wrong type turns into an empty name
  // and doesn't fall back to the caller.
  std::string target = args.contains("label") ? text_arg(args, "label") : label;
  // Only the main window may act on another window.
  if (target != label && label != "main") return reply(false, Json("window `" + label + "` may act only on itself"));
  WebviewEntry* e = s.find(target);
  if (e == nullptr) return reply(false, Json("window not found: " + target));
  if (command == "close") {
    // The page's own close: its text is saved, so the window goes without asking again.
    s.clear_close(e->label);
    gtk_window_close(e->window);
  } else if (command == "hold_close") {
    s.hold_close(e->label);
  } else if (command == "keep_open") {
    // The page could not save: it keeps its window, and asks again at the next close.
    s.reset_close(e->label);
    // A popup's refusal also has to reach a close_popups request that may be waiting for it, or
    // that request would never end.
    if (is_popup(*e)) popup_close_refused(s, e->label, text_arg(args, "message"));
    // The relaunch was asked for before the window was told to close. With the close refused it is
    // withdrawn, so that it doesn't take effect at some later exit.
    if (e->label == "main") s.cancel_relaunch();
  } else if (command == "show") gtk_window_present(e->window);
  else if (command == "hide") gtk_widget_hide(GTK_WIDGET(e->window));
  else if (command == "minimize") gtk_window_iconify(e->window);
  else if (command == "maximize") gtk_window_maximize(e->window);
  else if (command == "unmaximize") gtk_window_unmaximize(e->window);
  else if (command == "set_title") gtk_window_set_title(e->window, text_arg(args, "title").c_str());
  else if (command == "set_fullscreen") {
    if (args.value("fullscreen", false)) gtk_window_fullscreen(e->window);
    else gtk_window_unfullscreen(e->window);
  } else if (command == "inner_size") {
    int w = 0, h = 0;
    gtk_window_get_size(e->window, &w, &h);
    return reply(true, Json{{"width", w}, {"height", h}});
  } else if (command == "title") {
    // GTK gives null for a window without a title, which can't be made into a string, so the
    // answer is empty text.
    return reply(true, Json(gtk_window_get_title(e->window) ? gtk_window_get_title(e->window) : ""));
  } else if (command == "label") {
    return reply(true, Json(e->label));
  } else {
    return reply(false, Json("unknown window command " + command));
  }
  // Reached by the commands that act and have nothing to tell; those that return a value have
  // already answered and left.
  reply(true, Json(nullptr));
}

void process(Shell& s, const std::string& command, const Json& args, const PluginReply& reply) {
  (void)args;
  if (command == "exit") {
    // The same way out as the Quit item: every page saves before the process ends.
    reply(true, Json(nullptr));
    if (WebviewEntry* main = s.find("main")) gtk_window_close(main->window);
    else g_application_quit(G_APPLICATION(s.gtk_app()));
    return;
  }
  if (command == "relaunch") {
    // The orderly way out first (every page saves, the outside services stop), then the
    // process starts again in place once the main loop has ended (see run()).
    s.request_relaunch();
    reply(true, Json(nullptr));
    if (WebviewEntry* main = s.find("main")) gtk_window_close(main->window);
    else g_application_quit(G_APPLICATION(s.gtk_app()));
    return;
  }
  reply(false, Json("unknown process command " + command));
}

// The settings, version and reply are copied first, so the spawned task reads nothing from the
// Shell. The reply is called from inside that task, not by this function.
void updater(Shell& s, const PluginReply& reply) {
  UpdaterSettings settings = s.config().updater;
  std::string version = s.app()->version();
  s.app()->runtime().spawn([settings, version, reply] {
    // The two parts are joined as they are, so the endpoint must already end in whatever separator
    // it needs.
    std::string url = settings.endpoint + manifest_name();
    auto manifest = http_request("GET", url, std::chrono::seconds(30), true);
    // If the manifest couldn't be fetched, its failure is copied here and no second request is
    // made. The line below then reports whichever of the two failed.
    auto signature = manifest ? http_request("GET", url + ".minisig", std::chrono::seconds(30), true) : manifest;
    if (!manifest || !signature) return reply(false, Json("update check failed: " + (manifest ? signature : manifest).error()));
    // A server's refusal still counts as a completed request, so the status is tested apart from
    // the error. The manifest's comes first: 200 for it and 404 for the signature reports "HTTP
    // 404".
    if (manifest->status != 200 || signature->status != 200) {
      const long status = manifest->status != 200 ? manifest->status : signature->status;
      return reply(false, Json("update check failed: HTTP " + std::to_string(status)));
    }
    auto check = check_manifest(manifest->body, signature->body, settings.public_key, version);
    if (!check) return reply(false, Json(check.error()));
    reply(true, Json{{"available", check->available}, {"version", check->version}, {"notes", check->notes},
                     {"currentVersion", version}});
  });
}

}  // namespace

// False means that the name isn't handled here and no reply was sent. True means that the reply
// has been given or will be, and this includes errors such as an unknown store command.
bool handle_plugin_command(Shell& s, const std::string& label, const std::string& name, const Json& args,
                           PluginReply reply) {
  auto bar = name.find('|');
  if (!name.starts_with("plugin:") || bar == std::string::npos) return false;
  // "plugin:" is seven characters long. In "plugin:store|get" the bar is at 12, so five characters
  // from 7 give "store" and the rest after the bar is "get". The prefix holds no bar, so the
  // length can't go negative.
  std::string plugin = name.substr(7, bar - 7);
  std::string command = name.substr(bar + 1);
  if (plugin == "store") store(s, command, args, reply);
  else if (plugin == "dialog") dialog(s, label, command, args, reply);
  else if (plugin == "fs") fs(s, command, args, reply);
  else if (plugin == "opener") opener(command, args, reply);
  else if (plugin == "window") window(s, label, command, args, reply);
  else if (plugin == "event" && command == "emit") {
    app::emit_app_event(*s.app(), text_arg(args, "event"), args.contains("payload") ? args["payload"] : Json(nullptr));
    reply(true, Json(nullptr));
  } else if (plugin == "process") process(s, command, args, reply);
  else if (plugin == "updater" && command == "check") updater(s, reply);
  else return false;
  return true;
}

}  // namespace velmora::shell

// The application menu, drawn from the menu model in English or Spanish, and the window and
// menu controls that the command bodies reach. Main thread only, except where a control hops
// to it.
#include <future>

#include "shell.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/shell/ipc.hpp"
#include "velmora/shell/menu_model.hpp"

namespace velmora::shell {

namespace {

void on_quit(GSimpleAction*, GVariant*, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  // Closing the main window closes the others; the last window's end is the exit request.
  if (WebviewEntry* main = s->find("main")) gtk_window_close(main->window);
  else g_application_quit(G_APPLICATION(s->gtk_app()));
}

// An item acts for the window in front. With a popup there, its id goes to that popup's page
// alone (which answers what it has, and nothing else); otherwise to every window but the popups,
// so that the main window's page answers it and no popup acts behind it.
void on_menu_invoke(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  GtkWindow* active = gtk_application_get_active_window(s->gtk_app());
  // A null front means that no popup is in front, and the second loop then picks every window that
  // isn't one. With main and two popups open, an item used in the first popup runs its script
  // there alone; used in main, it runs in main and in neither popup.
  const WebviewEntry* front = nullptr;
  for (const auto& e : s->webviews()) {
    if (e->window == active && is_popup(*e)) front = e.get();
  }
  // The action is registered with a string parameter type, so GIO passes nothing else here. The
  // text belongs to the variant, and the Json makes its own copy.
  const app::Json id(g_variant_get_string(parameter, nullptr));
  // With the default handler, dump throws on invalid UTF-8, and an exception must not pass through
  // a GTK signal callback. The replace handler puts a substitute character in its place, and an
  // indent of -1 keeps the id on one line.
  const std::string script = event_script("menu-invoke", id.dump(-1, ' ', false, app::Json::error_handler_t::replace));
  for (const auto& e : s->webviews()) {
    if (front != nullptr ? e.get() == front : !is_popup(*e)) {
      webkit_web_view_evaluate_javascript(e->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

// A highlight check item: the mark flips before its id goes to the interface. The flags are the
// main window's to keep, whichever window is in front.
void on_check(GSimpleAction* action, GVariant*, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  // g_action_get_state hands over a reference of its own, so it is released once the boolean has
  // been read.
  GVariant* state = g_action_get_state(G_ACTION(action));
  const bool on = g_variant_get_boolean(state);
  g_variant_unref(state);
  g_simple_action_set_state(action, g_variant_new_boolean(!on));
  // The id was attached in register_actions. It is a borrowed pointer, so it isn't freed here.
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(action), "velmora-id"));
  app::emit_app_event(*s->app(), "menu-invoke", app::Json(id));
}

// Falls back to the main window when the active window is none of the shell's webviews, or when
// there is no active window. The result is null once main is gone too, so a caller must check it.
WebviewEntry* active_entry(Shell& s) {
  GtkWindow* active = gtk_application_get_active_window(s.gtk_app());
  for (const auto& e : s.webviews()) {
    if (e->window == active) return e.get();
  }
  return s.find("main");
}

// Cut, copy, paste and select all act on the active window's page, as its own keys would.
void on_standard(GSimpleAction*, GVariant*, gpointer data) {
  // The signal's data is the item inside kStandard, not the Shell as in the other handlers, so the
  // shell comes from shell().
  auto* which = static_cast<StandardItem*>(data);
  WebviewEntry* e = active_entry(shell());
  if (e == nullptr) return;
  switch (*which) {
    case StandardItem::cut: webkit_web_view_execute_editing_command(e->view, WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardItem::copy: webkit_web_view_execute_editing_command(e->view, WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardItem::paste: webkit_web_view_execute_editing_command(e->view, WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardItem::select_all:
      webkit_web_view_execute_editing_command(e->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case StandardItem::minimize: gtk_window_iconify(e->window); break;
    case StandardItem::fullscreen: {
      // A window that isn't realized yet has no GdkWindow. It counts as not fullscreen, so the
      // first use asks for fullscreen. The state is read from GDK each time instead of being
      // remembered, so a change made by the window manager is seen too.
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e->window));
      const bool full = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      if (full) gtk_window_unfullscreen(e->window);
      else gtk_window_fullscreen(e->window);
      break;
    }
    // Quit has an action of its own and never comes through this handler.
    default: break;
  }
}

// Ties a model item to its GAction. The address of `item` is handed to the signal as its data, so
// rows must live in static storage and must not be copied into something temporary.
struct StandardAction {
  StandardItem item;
  const char* action;
  const char* label;   // the shell's own, the same in every language
  const char* accel;   // shown beside it; the page's own keys act (except for the window's)
  // True makes register_actions bind `accel` for the whole application; false makes draw_menu put
  // it on the menu item as an attribute instead. A null accel does neither.
  bool bind;
};

// A new row is enough for a new action, since both register_actions and draw_menu walk this table;
// on_standard needs a matching case. An item of the model with no row here, quit aside, draws
// nothing. The underscores are wanted mnemonics, so these labels don't go through literal_label.
const StandardAction kStandard[] = {
    {StandardItem::cut, "std-cut", "Cu_t", "<Primary>x", false},
    {StandardItem::copy, "std-copy", "_Copy", "<Primary>c", false},
    {StandardItem::paste, "std-paste", "_Paste", "<Primary>v", false},
    {StandardItem::select_all, "std-select-all", "Select _All", "<Primary>a", false},
    {StandardItem::minimize, "std-minimize", "Mi_nimize", nullptr, false},
    {StandardItem::fullscreen, "std-fullscreen", "_Full Screen", "F11", true},
};

// The index is the position in kHighlightChecks, so the first check is "highlight-0". Registering,
// drawing and setting marks all build the name here, and the flags must keep that same order for a
// mark to land on its own item.
std::string check_action_name(std::size_t i) { return "highlight-" + std::to_string(i); }

// Has to run before the menu is drawn or a mark is set, since both refer to these actions by name.
// The action map takes its own reference on each action, which is why ours is dropped right after
// adding. Names are added bare and gain the "app." prefix when an accelerator or a menu item
// refers to them.
void register_actions(Shell& s) {
  GtkApplication* app = s.gtk_app();
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(on_quit), &s);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
  g_object_unref(quit);
  const char* quit_accels[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", quit_accels);
  GSimpleAction* invoke = g_simple_action_new("menu-invoke", G_VARIANT_TYPE_STRING);
  g_signal_connect(invoke, "activate", G_CALLBACK(on_menu_invoke), &s);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(invoke));
  g_object_unref(invoke);
  for (std::size_t i = 0; i < kHighlightChecks.size(); ++i) {
    // A boolean state is what makes GTK draw the item with a check mark. It starts off; set_checks
    // brings in the real flags before the menu bar is put in place.
    GSimpleAction* check = g_simple_action_new_stateful(check_action_name(i).c_str(), nullptr, g_variant_new_boolean(FALSE));
    // The pointer alone is stored, with no copy and no free function. on_check reads it as a C
    // string, so the table's text must be null-terminated and outlive the action.
    g_object_set_data(G_OBJECT(check), "velmora-id", const_cast<char*>(kHighlightChecks[i].second.data()));
    g_signal_connect(check, "activate", G_CALLBACK(on_check), &s);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(check));
    g_object_unref(check);
  }
  for (const StandardAction& a : kStandard) {
    GSimpleAction* action = g_simple_action_new(a.action, nullptr);
    // The const_cast is there just to fit the callback's data pointer; on_standard reads the item
    // and never writes it.
    g_signal_connect(action, "activate", G_CALLBACK(on_standard), const_cast<StandardItem*>(&a.item));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
    if (a.bind && a.accel != nullptr) {
      const char* accels[] = {a.accel, nullptr};
      gtk_application_set_accels_for_action(app, (std::string("app.") + a.action).c_str(), accels);
    }
  }
}

// GMenu reads "_" as a mnemonic: a label of ours shows its underscores as they are.
std::string literal_label(const std::string& label) {
  // Doubling is GTK's escape for a plain underscore: "my_file" becomes "my__file" and is shown as
  // "my_file" again, rather than with an underlined f.
  std::string out;
  for (char c : label) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

// Setting the state directly doesn't emit "activate", so on_check doesn't run and nothing is sent
// back to the interface that supplied the flags. An action that isn't registered is passed over.
void set_checks(Shell& s, const HighlightFlags& flags) {
  for (std::size_t i = 0; i < flags.size(); ++i) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(s.gtk_app()), check_action_name(i).c_str());
    if (action != nullptr) g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(flags[i]));
  }
}

// Builds a fresh menu bar from the model and returns it with a reference that the caller must
// release. Items carry action names instead of handlers, so a bar can be replaced without touching
// the registered actions.
GMenuModel* draw_menu(Shell& s, const std::vector<Submenu>& model) {
  GtkApplication* app = s.gtk_app();
  GMenu* bar = g_menu_new();
  for (const Submenu& sub : model) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    // GMenu has no separator item: a line appears between two sections. An empty section is left
    // out, so A, separator, separator, B gives the two sections [A] and [B] with a single line
    // between them. The menu keeps its own reference on what was appended, and a new section is
    // always started.
    const auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const MenuEntry& e : sub.entries) {
      switch (e.kind) {
        case MenuEntry::Kind::separator: close_section(); break;
        case MenuEntry::Kind::item: {
          GMenuItem* item = g_menu_item_new(literal_label(e.label).c_str(), nullptr);
          // Ordinary items share one action and differ in the target, which reaches on_menu_invoke
          // as its parameter. The item takes over the floating variant, so it isn't released here.
          g_menu_item_set_action_and_target_value(item, "app.menu-invoke", g_variant_new_string(e.id.c_str()));
          g_menu_append_item(section, item);
          g_object_unref(item);
          if (!e.accelerator.empty()) {
            // An accelerator is bound to the action together with its target, written as GVariant
            // text. The id "save" gives app.menu-invoke('save'), so the key sends the same
            // parameter as a click.
            const std::string detailed = "app.menu-invoke('" + e.id + "')";
            const std::string accel = gtk_accelerator(e.accelerator);
            const char* accels[] = {accel.c_str(), nullptr};
            gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
          }
          break;
        }
        case MenuEntry::Kind::check: {
          for (std::size_t i = 0; i < kHighlightChecks.size(); ++i) {
            // The id selects the action by its place in the table. A check whose id isn't listed
            // there adds no item.
            if (kHighlightChecks[i].second != e.id) continue;
            const std::string action = "app." + check_action_name(i);
            g_menu_append(section, literal_label(e.label).c_str(), action.c_str());
          }
          break;
        }
        case MenuEntry::Kind::standard: {
          // Quit takes its label from the model, so it follows the language, while the other
          // standard items use the table's fixed label.
          if (e.standard == StandardItem::quit) {
            g_menu_append(section, literal_label(e.label).c_str(), "app.quit");
            break;
          }
          for (const StandardAction& a : kStandard) {
            if (a.item != e.standard) continue;
            GMenuItem* item = g_menu_item_new(a.label, (std::string("app.") + a.action).c_str());
            if (a.accel != nullptr && !a.bind) g_menu_item_set_attribute(item, "accel", "s", a.accel);
            g_menu_append_item(section, item);
            g_object_unref(item);
          }
          break;
        }
      }
    }
    // The entries after the last separator are still in the open section and would be missing from
    // the menu without this call. It leaves one more empty section behind, which the next line
    // releases.
    close_section();
    g_object_unref(section);
    g_menu_append_submenu(bar, literal_label(sub.title).c_str(), G_MENU_MODEL(menu));
    g_object_unref(menu);
  }
  return G_MENU_MODEL(bar);
}

// Runs `fn` on the main thread and waits for it; a main loop that does not answer within the
// limit is an error rather than a command that never replies.
std::expected<void, std::string> on_main_and_wait(std::function<std::expected<void, std::string>()> fn) {
  // The promise is shared because the closure may still run after this function has given up
  // waiting. A timeout therefore cancels nothing: the caller gets the error, and the menu may
  // change a little later all the same.
  auto promise = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto future = promise->get_future();
  run_on_main([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return std::unexpected(std::string("the menu did not answer: the main thread is busy"));
  }
  return future.get();
}

class GtkMenuControl final : public app::MenuControl {
 public:
  explicit GtkMenuControl(Shell& shell) : shell_(shell) {}
  std::expected<void, std::string> set_locale(std::string lang, app::MenuHighlightFlags flags) override {
    // The language and flags travel by value, so the work doesn't depend on the caller's arguments
    // if it runs after the wait has ended.
    return on_main_and_wait([this, lang = std::move(lang), flags] { return install_app_menu(shell_, lang, flags); });
  }
  std::expected<void, std::string> set_highlight_checks(app::MenuHighlightFlags flags) override {
    return on_main_and_wait([this, flags]() -> std::expected<void, std::string> {
      // Before the first menu is installed there are no marks to set. That counts as success,
      // because install_app_menu receives flags of its own and applies them.
      if (gtk_application_get_menubar(shell_.gtk_app()) != nullptr) set_checks(shell_, flags);
      return {};
    });
  }

 private:
  Shell& shell_;
};

// Unlike the menu control, this one calls GTK directly without hopping, so it must be used on the
// main thread.
class GtkWindowControl final : public app::WindowControl {
 public:
  explicit GtkWindowControl(Shell& shell) : shell_(shell) {}
  std::expected<void, std::string> set_background(std::string_view label, app::Rgb c) override {
    WebviewEntry* e = shell_.find(std::string(label));
    if (e == nullptr) return std::unexpected(std::string("current webview is not a WebviewWindow"));
    // GdkRGBA wants each channel from 0 to 1 while the CSS rule below takes 0 to 255: a red of 51
    // is 0.2 here and stays 51 there. The window and the web view paint separate surfaces, so both
    // are given the colour.
    GdkRGBA colour{c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0};
    GtkCssProvider* css = gtk_css_provider_new();
    std::string rule = "window { background-color: rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                       std::to_string(c.blue) + "); }";
    GError* error = nullptr;
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, &error);
    if (error != nullptr) {
      // The message belongs to the GError and has to be copied before the error is freed.
      std::string text = error->message;
      g_error_free(error);
      g_object_unref(css);
      return std::unexpected(text);
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(e->window)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so the provider stays in effect after ours is
    // dropped.
    g_object_unref(css);
    webkit_web_view_set_background_color(e->view, &colour);
    return {};
  }

 private:
  Shell& shell_;
};

}  // namespace

std::shared_ptr<app::WindowControl> gtk_window_control(Shell& s) { return std::make_shared<GtkWindowControl>(s); }

std::shared_ptr<app::MenuControl> gtk_menu_control(Shell& s) { return std::make_shared<GtkMenuControl>(s); }

// Called for the first menu and again at every change of language. The actions are registered the
// first time and stay, bound to the Shell of that call; later calls just redraw the bar. Marks are
// set before the new bar goes in, so it appears with the right ones, and the application keeps its
// own reference on the bar.
std::expected<void, std::string> install_app_menu(Shell& s, std::string_view lang, const HighlightFlags& flags) {
  static bool registered = false;
  if (!registered) {
    register_actions(s);
    registered = true;
  }
  GMenuModel* bar = draw_menu(s, app_menu_model(lang, flags));
  if (bar == nullptr) return std::unexpected(std::string("the menu bar could not be created"));
  set_checks(s, flags);
  gtk_application_set_menubar(s.gtk_app(), bar);
  g_object_unref(bar);
  return {};
}

}  // namespace velmora::shell

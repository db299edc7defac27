// The application menu (minimal until the full bilingual menu exists) and the window control
// that the command bodies reach.
#include "shell.hpp"
#include "velmora/app/event_emitter.hpp"

namespace velmora::shell {

namespace {

void on_quit(GSimpleAction*, GVariant*, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  // Closing the main window closes the others; the last window's end is the exit request.
  if (WebviewEntry* main = s->find("main")) gtk_window_close(main->window);
  else g_application_quit(G_APPLICATION(s->gtk_app()));
}

void on_menu_invoke(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  app::emit_app_event(*s->app(), "menu-invoke", app::Json(g_variant_get_string(parameter, nullptr)));
}

void add_item(GMenu* menu, const char* label, const char* id, const char* accel, GtkApplication* app) {
  GMenuItem* item = g_menu_item_new(label, nullptr);
  g_menu_item_set_action_and_target_value(item, "app.menu-invoke", g_variant_new_string(id));
  g_menu_append_item(menu, item);
  g_object_unref(item);
  if (accel) {
    std::string detailed = std::string("app.menu-invoke('") + id + "')";
    const char* accels[] = {accel, nullptr};
    gtk_application_set_accels_for_action(app, detailed.c_str(), accels);
  }
}

class GtkWindowControl final : public app::WindowControl {
 public:
  explicit GtkWindowControl(Shell& shell) : shell_(shell) {}
  std::expected<void, std::string> set_background(std::string_view label, app::Rgb c) override {
    WebviewEntry* e = shell_.find(std::string(label));
    if (e == nullptr) return std::unexpected(std::string("current webview is not a WebviewWindow"));
    GdkRGBA colour{c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0};
    GtkCssProvider* css = gtk_css_provider_new();
    std::string rule = "window { background-color: rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                       std::to_string(c.blue) + "); }";
    GError* error = nullptr;
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, &error);
    if (error != nullptr) {
      std::string text = error->message;
      g_error_free(error);
      g_object_unref(css);
      return std::unexpected(text);
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(e->window)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    webkit_web_view_set_background_color(e->view, &colour);
    return {};
  }

 private:
  Shell& shell_;
};

}  // namespace

std::shared_ptr<app::WindowControl> gtk_window_control(Shell& s) { return std::make_shared<GtkWindowControl>(s); }

std::expected<GMenuModel*, std::string> build_app_menu(Shell& s, std::string_view locale) {
  if (locale != "en") return std::unexpected("unsupported menu locale: " + std::string(locale));
  GtkApplication* app = s.gtk_app();
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(on_quit), &s);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
  g_object_unref(quit);
  GSimpleAction* invoke = g_simple_action_new("menu-invoke", G_VARIANT_TYPE_STRING);
  g_signal_connect(invoke, "activate", G_CALLBACK(on_menu_invoke), &s);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(invoke));
  g_object_unref(invoke);
  const char* quit_accels[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(app, "app.quit", quit_accels);

  GMenu* bar = g_menu_new();
  GMenu* file = g_menu_new();
  add_item(file, "New Project…", "file.newProject", nullptr, app);
  add_item(file, "Open Project…", "file.openProject", nullptr, app);
  g_menu_append(file, "Quit", "app.quit");
  GMenu* edit = g_menu_new();
  add_item(edit, "Undo", "edit.undo", nullptr, app);
  add_item(edit, "Redo", "edit.redo", nullptr, app);
  add_item(edit, "Find…", "edit.find", nullptr, app);
  GMenu* view = g_menu_new();
  add_item(view, "Toggle Binder", "view.toggleBinder", nullptr, app);
  add_item(view, "Toggle Inspector", "view.toggleInspector", nullptr, app);
  add_item(view, "Distraction-Free Mode", "view.distractionFree", nullptr, app);
  g_menu_append_submenu(bar, "_File", G_MENU_MODEL(file));
  g_menu_append_submenu(bar, "_Edit", G_MENU_MODEL(edit));
  g_menu_append_submenu(bar, "_View", G_MENU_MODEL(view));
  g_object_unref(file);
  g_object_unref(edit);
  g_object_unref(view);
  return G_MENU_MODEL(bar);
}

}  // namespace velmora::shell

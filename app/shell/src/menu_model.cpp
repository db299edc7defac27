/*
 * Describes the application's menu bar as plain data, with labels in English or Spanish, and
 * translates accelerator strings into GTK's notation. app_menu_model() picks a label table, feeds
 * one Builder menu by menu in the order they appear, and returns the finished submenus. An id
 * serves both as an entry's identity and as the key of its label, so a new entry with an id needs
 * a row in both tables. Check states are copied from the flags during the build, so a later change
 * of flag or language does not reach a model already built.
 */
#include "velmora/shell/menu_model.hpp"

namespace velmora::shell {

// Looked up by id through menu_label(), so row order has no effect on the menus; the order there
// comes from app_menu_model(). The keys must match the ids used there and in kHighlightChecks
// exactly, as a misspelt one yields a blank label rather than an error. Rows under "menu." are
// titles of submenus and not entries.
const LabelTable kMenuLabelsEn{{
    {"menu.file", "File"},
    {"menu.edit", "Edit"},
    {"menu.view", "View"},
    {"menu.format", "Format"},
    {"menu.tools", "Tools"},
    {"menu.window", "Window"},
    {"app.about", "About Velmora"},
    {"app.openSettings", "Settings…"},
    {"binder.newDocument", "New Document"},
    {"binder.newFolder", "New Folder"},
    {"app.saveAsArchive", "Save As... (.velm)"},
    {"app.openArchive", "Open Archive… (.velm)"},
    {"app.compile", "Compile…"},
    {"app.closeProject", "Close Project"},
    {"editor.undo", "Undo"},
    {"editor.redo", "Redo"},
    {"app.ask", "Ask…"},
    {"editor.addComment", "Add Comment"},
    {"view.toggleSearch", "Search…"},
    {"view.toggleInspector", "Toggle Inspector"},
    {"view.toggleHideChrome", "Distraction-Free Mode"},
    {"view.openContinuous", "View as continuous text"},
    {"view.cycleFocus", "Cycle Focus Mode"},
    {"view.toggleTypewriter", "Typewriter Scrolling"},
    {"view.splitHorizontal", "Split Horizontally"},
    {"view.splitVertical", "Split Vertically"},
    {"view.unsplit", "Unsplit"},
    {"help.startTour", "Product Tour"},
    {"editor.bold", "Bold"},
    {"editor.italic", "Italic"},
    {"editor.strike", "Strikethrough"},
    {"editor.code", "Inline Code"},
    {"editor.heading1", "Heading 1"},
    {"editor.heading2", "Heading 2"},
    {"editor.heading3", "Heading 3"},
    {"editor.bulletList", "Bullet List"},
    {"editor.orderedList", "Numbered List"},
    {"editor.blockquote", "Blockquote"},
    {"editor.codeBlock", "Code Block"},
    {"editor.link", "Link…"},
    {"editor.horizontalRule", "Horizontal Rule"},
    {"tools.statistics", "Project Statistics…"},
    {"tools.repetitionHighlight", "Highlight Repeated Words"},
    {"tools.rhymeHighlight", "Highlight Accidental Rhymes"},
    {"tools.adjectiveHighlight", "Highlight Adjectives"},
    {"tools.adverbHighlight", "Highlight Adverbs"},
    {"tools.gerundHighlight", "Highlight Gerunds"},
    {"tools.structureSkeletonHighlight", "Highlight Repeated Sentence Structure"},
    {"tools.structureOpeningsHighlight", "Highlight Identical Openings"},
    {"tools.structureLengthHighlight", "Highlight Monotonous Length"},
    {"tools.structureAdverbPileupHighlight", "Highlight Adverb Pile-up"},
    {"tools.structureNominalHighlight", "Highlight Nominal Style"},
    {"tools.structureGerundFreqHighlight", "Highlight Gerund Frequency (ES)"},
    {"tools.structureAdjPositionHighlight", "Highlight Adjective Position (ES)"},
    {"tools.structureIngOpenerHighlight", "Highlight -ing Openers (EN)"},
    {"tools.multipleSpacesHighlight", "Highlight Multiple Spaces"},
}};

// Holds the same ids as kMenuLabelsEn. There is no fallback to English: an id absent here would
// show an empty label in the Spanish menus even when the English table has it.
const LabelTable kMenuLabelsEs{{
    {"menu.file", "Archivo"},
    {"menu.edit", "Editar"},
    {"menu.view", "Ver"},
    {"menu.format", "Formato"},
    {"menu.tools", "Herramientas"},
    {"menu.window", "Ventana"},
    {"app.about", "Acerca de Velmora"},
    {"app.openSettings", "Ajustes…"},
    {"binder.newDocument", "Nuevo Documento"},
    {"binder.newFolder", "Nueva Carpeta"},
    {"app.saveAsArchive", "Guardar como... (.velm)"},
    {"app.openArchive", "Abrir Archivo… (.velm)"},
    {"app.compile", "Compilar…"},
    {"app.closeProject", "Cerrar Proyecto"},
    {"editor.undo", "Deshacer"},
    {"editor.redo", "Rehacer"},
    {"app.ask", "Preguntar…"},
    {"editor.addComment", "Añadir Comentario"},
    {"view.toggleSearch", "Buscar…"},
    {"view.toggleInspector", "Mostrar Inspector"},
    {"view.toggleHideChrome", "Modo Sin Distracciones"},
    {"view.openContinuous", "Ver como texto continuo"},
    {"view.cycleFocus", "Ciclar Modo Foco"},
    {"view.toggleTypewriter", "Desplazamiento Máquina de Escribir"},
    {"view.splitHorizontal", "Dividir Horizontalmente"},
    {"view.splitVertical", "Dividir Verticalmente"},
    {"view.unsplit", "Unir Paneles"},
    {"help.startTour", "Tour del producto"},
    {"editor.bold", "Negrita"},
    {"editor.italic", "Cursiva"},
    {"editor.strike", "Tachado"},
    {"editor.code", "Código en Línea"},
    {"editor.heading1", "Encabezado 1"},
    {"editor.heading2", "Encabezado 2"},
    {"editor.heading3", "Encabezado 3"},
    {"editor.bulletList", "Lista con Viñetas"},
    {"editor.orderedList", "Lista Numerada"},
    {"editor.blockquote", "Cita"},
    {"editor.codeBlock", "Bloque de Código"},
    {"editor.link", "Enlace…"},
    {"editor.horizontalRule", "Línea Horizontal"},
    {"tools.statistics", "Estadísticas del Proyecto…"},
    {"tools.repetitionHighlight", "Resaltar Palabras Repetidas"},
    {"tools.rhymeHighlight", "Resaltar Rimas Accidentales"},
    {"tools.adjectiveHighlight", "Resaltar Adjetivos"},
    {"tools.adverbHighlight", "Resaltar Adverbios"},
    {"tools.gerundHighlight", "Resaltar Gerundios"},
    {"tools.structureSkeletonHighlight", "Resaltar Estructura Repetida"},
    {"tools.structureOpeningsHighlight", "Resaltar Comienzos Idénticos"},
    {"tools.structureLengthHighlight", "Resaltar Longitud Monótona"},
    {"tools.structureAdverbPileupHighlight", "Resaltar Acumulación de Adverbios"},
    {"tools.structureNominalHighlight", "Resaltar Estilo Nominal"},
    {"tools.structureGerundFreqHighlight", "Resaltar Frecuencia de Gerundios (ES)"},
    {"tools.structureAdjPositionHighlight", "Resaltar Posición de Adjetivos (ES)"},
    {"tools.structureIngOpenerHighlight", "Resaltar Comienzos con -ing (EN)"},
    {"tools.multipleSpacesHighlight", "Resaltar Espacios Múltiples"},
}};

// A linear search that returns the first match, or an empty view for an unknown id. The view
// points into the table, which must outlive it.
std::string_view menu_label(const LabelTable& table, std::string_view id) {
  for (const auto& [key, label] : table) {
    if (key == id) return label;
  }
  return {};
}

namespace {

// Collects the entries of one submenu through chained calls, in call order, until done() hands
// them over. It keeps a reference to the label table, so that table must outlive the builder; the
// two tables here last for the whole program.
class Builder {
 public:
  explicit Builder(const LabelTable& labels) : labels_(labels) {}
  // Leaves the kind at MenuEntry's default. The accelerator is optional and uses the
  // "CmdOrCtrl+Shift+E" notation that gtk_accelerator() reads.
  Builder& item(std::string_view id, std::string_view accelerator = {}) {
    MenuEntry e;
    e.id = id;
    e.label = menu_label(labels_, id);
    e.accelerator = accelerator;
    entries_.push_back(std::move(e));
    return *this;
  }
  Builder& check(std::string_view id, bool checked) {
    MenuEntry e;
    e.kind = MenuEntry::Kind::check;
    e.id = id;
    e.label = menu_label(labels_, id);
    e.checked = checked;
    entries_.push_back(std::move(e));
    return *this;
  }
  Builder& separator() {
    entries_.push_back(MenuEntry{.kind = MenuEntry::Kind::separator});
    return *this;
  }
  // Carries no id, only which standard action is meant. Without a label argument the label stays
  // empty, since nothing is looked up in the table.
  Builder& standard(StandardItem which, std::string_view label = {}) {
    entries_.push_back(MenuEntry{.kind = MenuEntry::Kind::standard, .label = std::string(label), .standard = which});
    return *this;
  }
  // The exchange leaves entries_ empty, so the same builder can start the next submenu at once.
  // Copying the entries out instead would repeat the File entries in Edit, and so on.
  Submenu done(std::string title) { return Submenu{std::move(title), std::exchange(entries_, {})}; }

 private:
  const LabelTable& labels_;
  std::vector<MenuEntry> entries_;
};

}  // namespace

std::vector<Submenu> app_menu_model(std::string_view lang, const HighlightFlags& flags) {
  // Only the exact code "es" selects Spanish; "en", "es-MX" and an empty string all give English.
  const LabelTable& labels = lang == "es" ? kMenuLabelsEs : kMenuLabelsEn;
  const auto title = [&](std::string_view id) { return std::string(menu_label(labels, id)); };
  Builder b(labels);
  std::vector<Submenu> bar;
  // This title and the quit label are literal text, so they read the same in both languages.
  bar.push_back(b.item("app.about")
                    .separator()
                    .item("app.openSettings", "CmdOrCtrl+,")
                    .separator()
                    .standard(StandardItem::quit, "Quit Velmora")
                    .done("Velmora"));
  bar.push_back(b.item("binder.newDocument")
                    .item("binder.newFolder")
                    .separator()
                    .item("app.saveAsArchive")
                    .item("app.openArchive")
                    .separator()
                    .item("app.compile", "CmdOrCtrl+Shift+E")
                    .separator()
                    .item("app.closeProject", "CmdOrCtrl+Shift+W")
                    .done(title("menu.file")));
  // Undo and redo are entries with their own ids, while cut, copy, paste and select all are
  // standard items without one.
  bar.push_back(b.item("editor.undo")
                    .item("editor.redo")
                    .separator()
                    .standard(StandardItem::cut)
                    .standard(StandardItem::copy)
                    .standard(StandardItem::paste)
                    .standard(StandardItem::select_all)
                    .separator()
                    .item("app.ask", "CmdOrCtrl+Shift+K")
                    .item("editor.addComment", "CmdOrCtrl+Shift+M")
                    .done(title("menu.edit")));
  // The toggles in this menu are plain items, so the model records no on or off state for them,
  // unlike the checks under Tools.
  bar.push_back(b.item("view.toggleSearch")
                    .item("view.toggleInspector", "CmdOrCtrl+M")
                    .separator()
                    .item("view.toggleHideChrome", "CmdOrCtrl+Shift+D")
                    .item("view.openContinuous", "CmdOrCtrl+Shift+C")
                    .item("view.cycleFocus", "CmdOrCtrl+Shift+F")
                    .item("view.toggleTypewriter", "CmdOrCtrl+Shift+T")
                    .separator()
                    .item("view.splitHorizontal")
                    .item("view.splitVertical")
                    .item("view.unsplit")
                    .separator()
                    .item("help.startTour")
                    .done(title("menu.view")));
  bar.push_back(b.item("editor.bold")
                    .item("editor.italic")
                    .item("editor.strike")
                    .item("editor.code")
                    .separator()
                    .item("editor.heading1")
                    .item("editor.heading2")
                    .item("editor.heading3")
                    .separator()
                    .item("editor.bulletList")
                    .item("editor.orderedList")
                    .item("editor.blockquote")
                    .item("editor.codeBlock")
                    .separator()
                    .item("editor.link")
                    .item("editor.horizontalRule")
                    .done(title("menu.format")));
  b.item("tools.statistics");
  for (std::size_t i = 0; i < kHighlightChecks.size(); ++i) {
    // Puts the first five checks above the separator and the rest below it. Reordering or
    // inserting in kHighlightChecks can therefore move entries across the line.
    if (i == 5) b.separator();
    // Flag i belongs to check i, so kHighlightChecks and the flags must keep the same order.
    b.check(kHighlightChecks[i].second, flags[i]);
  }
  bar.push_back(b.done(title("menu.tools")));
  bar.push_back(b.standard(StandardItem::minimize).standard(StandardItem::fullscreen).done(title("menu.window")));
  return bar;
}

// Splits at each "+", turning the leading parts into modifiers and the last into a key name.
// "CmdOrCtrl+Shift+E" gives "<Primary><Shift>e", and "Ctrl++" gives "<Primary>plus": once "Ctrl+"
// is removed, the search from position 1 finds no further plus. An unknown modifier is dropped
// without notice, and an empty input gives an empty string.
std::string gtk_accelerator(std::string_view accelerator) {
  std::string out;
  std::string_view rest = accelerator;
  while (true) {
    const auto plus = rest.find('+', 1);  // a key of "+" itself stays the key
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = rest.substr(0, plus);
    if (modifier == "CmdOrCtrl" || modifier == "Ctrl" || modifier == "Cmd") out += "<Primary>";
    else if (modifier == "Shift") out += "<Shift>";
    else if (modifier == "Alt") out += "<Alt>";
    rest.remove_prefix(plus + 1);
  }
  // GTK names punctuation keys by word, so these need translating. Letters are lowered because
  // Shift is stated by its own modifier; longer names such as "F5" pass unchanged.
  if (rest == ",") out += "comma";
  else if (rest == ".") out += "period";
  else if (rest == "+") out += "plus";
  else if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') out += static_cast<char>(rest[0] - 'A' + 'a');
  else out += rest;
  return out;
}

}  // namespace velmora::shell

// The application menu as data, in English or Spanish: submenus of items (each sends its id to
// the interface as "menu-invoke"), check items (the fourteen highlight flags), separators and
// the shell's standard items. The GTK menu bar is drawn from it (gtk/menu.cpp).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::shell {

// Ordered as the argument keys of menu_set_locale and menu_set_highlight_checks.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kHighlightChecks{{
    {"repetition", "tools.repetitionHighlight"},
    {"rhyme", "tools.rhymeHighlight"},
    {"adjective", "tools.adjectiveHighlight"},
    {"adverb", "tools.adverbHighlight"},
    {"gerund", "tools.gerundHighlight"},
    {"structureSkeleton", "tools.structureSkeletonHighlight"},
    {"structureOpenings", "tools.structureOpeningsHighlight"},
    {"structureLength", "tools.structureLengthHighlight"},
    {"structureAdverbPileup", "tools.structureAdverbPileupHighlight"},
    {"structureNominal", "tools.structureNominalHighlight"},
    {"structureGerundFreq", "tools.structureGerundFreqHighlight"},
    {"structureAdjPosition", "tools.structureAdjPositionHighlight"},
    {"structureIngOpener", "tools.structureIngOpenerHighlight"},
    {"multipleSpaces", "tools.multipleSpacesHighlight"},
}};
using HighlightFlags = std::array<bool, 14>;

enum class StandardItem { none, cut, copy, paste, select_all, minimize, fullscreen, quit };

struct MenuEntry {
  enum class Kind { item, check, separator, standard } kind = Kind::item;
  std::string id;           // item, check
  std::string label;        // item, check; the standard items' are the shell's own
  std::string accelerator;  // item: "CmdOrCtrl+Shift+E" form, or empty
  bool checked = false;     // check
  StandardItem standard = StandardItem::none;
};

struct Submenu {
  std::string title;
  std::vector<MenuEntry> entries;
};

using LabelTable = std::array<std::pair<std::string_view, std::string_view>, 56>;
extern const LabelTable kMenuLabelsEn;
extern const LabelTable kMenuLabelsEs;

// The label of `id` in `table`; empty when the table has no such id.
std::string_view menu_label(const LabelTable& table, std::string_view id);

// The seven submenus (application, File, Edit, View, Format, Tools, Window); Spanish only for a
// `lang` of exactly "es".
std::vector<Submenu> app_menu_model(std::string_view lang, const HighlightFlags& flags);

// "CmdOrCtrl+Shift+E" → "<Primary><Shift>e", "CmdOrCtrl+," → "<Primary>comma".
std::string gtk_accelerator(std::string_view accelerator);

}  // namespace velmora::shell

// The menu as data: the language choice, the label tables, the check marks and accelerators.
#include <gtest/gtest.h>

#include <set>

#include "velmora/shell/menu_model.hpp"

namespace velmora::shell {
namespace {

std::vector<std::string> titles(const std::vector<Submenu>& bar) {
  std::vector<std::string> out;
  for (const auto& s : bar) out.push_back(s.title);
  return out;
}

const MenuEntry* find(const std::vector<Submenu>& bar, std::string_view id) {
  for (const auto& s : bar) {
    for (const auto& e : s.entries) {
      if (e.id == id) return &e;
    }
  }
  return nullptr;
}

TEST(MenuModel, OnlyExactlyEsIsSpanish) {
  const std::vector<std::string> english{"Velmora", "File", "Edit", "View", "Format", "Tools", "Window"};
  const std::vector<std::string> spanish{"Velmora", "Archivo", "Editar", "Ver", "Formato", "Herramientas", "Ventana"};
  for (const char* lang : {"en", "ES", "es-MX", "", "fr"}) {
    SCOPED_TRACE(lang);
    EXPECT_EQ(titles(app_menu_model(lang, {})), english);
  }
  const auto es = app_menu_model("es", {});
  EXPECT_EQ(titles(es), spanish);
  // The application menu keeps its name and its Quit in Spanish; standard items carry no label of ours.
  EXPECT_EQ(es[0].entries.back().label, "Quit Velmora");
  EXPECT_EQ(es[0].entries.back().standard, StandardItem::quit);
  EXPECT_EQ(find(es, "view.toggleTypewriter")->label, "Desplazamiento Máquina de Escribir");
  EXPECT_EQ(find(app_menu_model("en", {}), "app.saveAsArchive")->label, "Save As... (.velm)");
  EXPECT_EQ(find(app_menu_model("en", {}), "app.openArchive")->label, "Open Archive… (.velm)");
}

TEST(MenuModel, TheTablesHoldTheSame56IdsInOrderAndEveryIdIsUsedOnce) {
  std::set<std::string_view> ids;
  for (std::size_t i = 0; i < kMenuLabelsEn.size(); ++i) {
    EXPECT_EQ(kMenuLabelsEn[i].first, kMenuLabelsEs[i].first) << i;
    EXPECT_FALSE(kMenuLabelsEn[i].second.empty()) << kMenuLabelsEn[i].first;
    EXPECT_FALSE(kMenuLabelsEs[i].second.empty()) << kMenuLabelsEs[i].first;
    ids.insert(kMenuLabelsEn[i].first);
  }
  EXPECT_EQ(ids.size(), 56u);
  std::multiset<std::string> used;
  int items = 0, checks = 0;
  for (const auto& s : app_menu_model("en", {})) {
    for (const auto& e : s.entries) {
      if (e.kind == MenuEntry::Kind::item) ++items;
      if (e.kind == MenuEntry::Kind::check) ++checks;
      if (!e.id.empty()) used.insert(e.id);
    }
  }
  EXPECT_EQ(items, 36);
  EXPECT_EQ(checks, 14);
  for (std::string_view id : ids) {
    if (id.starts_with("menu.")) continue;  // the six titles
    EXPECT_EQ(used.count(std::string(id)), 1u) << id;
  }
  EXPECT_EQ(menu_label(kMenuLabelsEn, "no.such"), "");
}

TEST(MenuModel, ChecksFollowOnlyTheFlagsGiven) {
  HighlightFlags flags{};
  flags[0] = true;   // repetition
  flags[13] = true;  // multipleSpaces
  const auto bar = app_menu_model("en", flags);
  const Submenu& tools = bar[5];
  std::vector<std::string> marked;
  for (const auto& e : tools.entries) {
    if (e.kind == MenuEntry::Kind::check && e.checked) marked.push_back(e.id);
  }
  EXPECT_EQ(marked, (std::vector<std::string>{"tools.repetitionHighlight", "tools.multipleSpacesHighlight"}));
  EXPECT_EQ(tools.entries[6].kind, MenuEntry::Kind::separator);  // after statistics and five checks
}

TEST(MenuModel, AcceleratorsInGtkForm) {
  struct Case {
    const char* given;
    const char* gtk;
  };
  for (const Case& c : {Case{"CmdOrCtrl+,", "<Primary>comma"}, Case{"CmdOrCtrl+Shift+E", "<Primary><Shift>e"},
                        Case{"CmdOrCtrl+M", "<Primary>m"}, Case{"CmdOrCtrl+Shift+D", "<Primary><Shift>d"}}) {
    EXPECT_EQ(gtk_accelerator(c.given), c.gtk) << c.given;
  }
  EXPECT_EQ(find(app_menu_model("en", {}), "view.toggleHideChrome")->accelerator, "CmdOrCtrl+Shift+D");
  EXPECT_EQ(find(app_menu_model("en", {}), "app.openSettings")->accelerator, "CmdOrCtrl+,");
}

}  // namespace
}  // namespace velmora::shell

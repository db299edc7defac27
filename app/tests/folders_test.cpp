/*
 * Checks where the application keeps its files, given only a lookup of environment variables. The
 * lookup is passed in as a function, so no test reads or changes the real environment. The data
 * folder is resolved first and the other folders follow from it, unless a variable of their own
 * replaces them.
 */
#include <gtest/gtest.h>

#include <map>

#include "velmora/app/folders.hpp"

namespace velmora::app {
namespace {

// The map is moved into the returned function, so the lookup stays valid after the caller's map is
// gone.
EnvLookup env(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

// VELMORA_DATA_DIR wins over HOME and is used as it stands, without the application's name added.
// XDG_DATA_HOME counts only when absolute: "relative" falls back to the folder under HOME.
TEST(AppFolders, resolve_the_application_data_folder_from_the_environment) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> data;
  };
  const Case cases[] = {
      {{{"HOME", "/home/w"}}, "/home/w/.local/share/com.velmora.app"},
      {{{"HOME", "/home/w"}, {"XDG_DATA_HOME", "/xdg"}}, "/xdg/com.velmora.app"},
      {{{"HOME", "/home/w"}, {"XDG_DATA_HOME", "relative"}}, "/home/w/.local/share/com.velmora.app"},
      {{{"HOME", "/home/w"}, {"VELMORA_DATA_DIR", "/tmp/d"}}, "/tmp/d"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    AppFolders folders(env(c.env));
    auto data = folders.data_dir();
    // Without a data folder the paths built on it are empty as well, but logging still gets a
    // folder to write to.
    if (!c.data) {
      EXPECT_FALSE(data);
      EXPECT_FALSE(folders.settings_file());
      EXPECT_FALSE(folders.log_dir());
      EXPECT_EQ(folders.log_dir_or_fallback().filename(), "velmora-logs");
      continue;
    }
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, *c.data);
    EXPECT_EQ(*folders.log_dir(), std::filesystem::path(*c.data) / "logs");
  }
}

TEST(AppFolders, place_every_file_inside_its_folder) {
  AppFolders folders(env({{"VELMORA_DATA_DIR", "/d"}, {"VELMORA_LOG_DIR", "/l"}, {"VELMORA_RESOURCE_DIR", "/r"}}));
  // The log folder's own variable wins here; without it the logs would go to "/d/logs".
  EXPECT_EQ(*folders.log_dir(), "/l");
  EXPECT_EQ(*folders.settings_file(), "/d/settings.json");
  EXPECT_EQ(*folders.project_caches_dir(), "/d/projects");
  // "projects" and "Projects" are two different folders, told apart only by case.
  EXPECT_EQ(*folders.device_projects_dir(), "/d/Projects");
  EXPECT_EQ(*folders.installation_identity_file(), "/d/installation-identity.json");
  EXPECT_EQ(*folders.thesaurus_dir("es"), "/d/thesaurus/es");
  EXPECT_EQ(*folders.lemmatization_dir("en"), "/d/lemmatization/en");
  EXPECT_EQ(*folders.pos_dir("en"), "/d/pos/en");
  EXPECT_EQ(*folders.ambient_sounds_dir(), "/d/ambient-sounds");
  // The one path here taken from the resource folder and not from the data folder.
  EXPECT_EQ(*folders.dictionary_catalog_file(), "/r/dictionary-catalog/catalog.json");
}

}  // namespace
}  // namespace velmora::app

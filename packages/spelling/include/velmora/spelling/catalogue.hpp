// The listings of dictionaries: what is installed for a code, the languages the editor may use,
// and the catalogue's rows with their state. Computed afresh from the disk; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/spelling/sources.hpp"

namespace velmora::spelling {

struct DictionaryState {
  std::string code, version;
  bool downloaded = false;
  bool update_available = false;
};

struct LanguageInfo {
  std::string code, label;
  bool bundled = false, downloaded = false;
  std::string version;
  bool update_available = false;
};

struct CatalogRow {
  std::string code, name, license, version;
  std::uint64_t size_bytes = 0;
  bool installed = false, downloaded = false, bundled = false, update_available = false;
  std::optional<std::string> installed_version;
};

// The built-in marker's version, else "bundled-<subfolder>-1.0".
std::string builtin_version(const DictionaryFolders& folders, std::string_view subfolder);
bool update_available(const DictionaryFolders& folders, std::string_view code, std::string_view installed_version);
std::optional<DictionaryState> dictionary_status(const DictionaryFolders& folders, std::string_view code);
// Sorted by code (bytes).
std::vector<LanguageInfo> installed_languages(const DictionaryFolders& folders);
std::vector<CatalogRow> catalog_rows(const DictionaryFolders& folders);

}  // namespace velmora::spelling

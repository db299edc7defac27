/*
 * Reports which dictionaries are present and at which version, and joins that with the catalogue
 * into rows for a list. dictionary_status answers for one code, installed_languages gathers the
 * whole set, and catalog_rows draws on both. In each, a downloaded dictionary with a readable
 * marker comes before the built-in one of the same code. The folders are read again on each call,
 * as no result is kept here.
 */
#include "velmora/spelling/catalogue.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "velmora/util-io/utf8.hpp"

namespace velmora::spelling {

namespace fs = std::filesystem;

// A readable marker in the built-in subfolder gives the version; otherwise it is made from the
// subfolder's name, so "en" gives "bundled-en-1.0".
std::string builtin_version(const DictionaryFolders& folders, std::string_view subfolder) {
  if (folders.builtin_dir) {
    if (auto meta = read_installed_meta(*folders.builtin_dir / std::string(subfolder))) return meta->version;
  }
  return "bundled-" + std::string(subfolder) + "-1.0";
}

// Versions are compared as text for difference, not for order: an installed "2.0" against a
// catalogue "1.9" also reports an update. A code without a usable catalogue entry reports none.
bool update_available(const DictionaryFolders& folders, std::string_view code, std::string_view installed_version) {
  const CatalogEntry* entry = find_catalog_entry(folders.catalog, code);
  return entry != nullptr && entry->version != installed_version;
}

// A downloaded folder whose marker cannot be read falls through to the built-in row; a code with
// neither gives nullopt.
std::optional<DictionaryState> dictionary_status(const DictionaryFolders& folders, std::string_view code) {
  if (folders.data_dir) {
    if (auto folder = installed_folder(*folders.data_dir, code)) {
      if (auto meta = read_installed_meta(*folder)) {
        return DictionaryState{std::string(code), meta->version, true, update_available(folders, code, meta->version)};
      }
    }
  }
  if (const BuiltinDictionary* row = find_builtin(code)) {
    std::string version = builtin_version(folders, row->subfolder);
    const bool update = update_available(folders, code, version);
    return DictionaryState{std::string(code), std::move(version), false, update};
  }
  return std::nullopt;
}

std::vector<LanguageInfo> installed_languages(const DictionaryFolders& folders) {
  // Keyed by code, so a downloaded dictionary replaces the built-in row added before it, and the
  // result comes out sorted by code.
  std::map<std::string, LanguageInfo> by_code;
  for (const auto& row : kBuiltinDictionaries) {
    LanguageInfo info;
    info.code = std::string(row.code);
    info.label = row.code == "en" ? "English" : "Spanish";
    info.bundled = true;
    info.version = builtin_version(folders, row.subfolder);
    info.update_available = update_available(folders, info.code, info.version);
    by_code[info.code] = std::move(info);
  }
  if (folders.data_dir) {
    std::error_code ec;
    // A missing or unreadable folder sets ec and ends the loop without throwing; the languages
    // gathered so far are still returned.
    for (fs::directory_iterator it(*folders.data_dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      if (!it->is_directory(kind)) continue;
      const std::string name = it->path().filename().string();
      if (!util_io::is_valid_utf8(name)) continue;
      auto meta = read_installed_meta(it->path());
      if (!meta) continue;
      LanguageInfo info;
      info.code = name;
      const CatalogEntry* entry = find_catalog_entry(folders.catalog, name);
      info.label = entry ? entry->name : name;
      info.bundled = find_builtin(name) != nullptr;
      info.downloaded = true;
      info.version = meta->version;
      info.update_available = update_available(folders, name, info.version);
      by_code[name] = std::move(info);
    }
  }
  std::vector<LanguageInfo> out;
  for (auto& [code, info] : by_code) out.push_back(std::move(info));
  return out;
}

std::vector<CatalogRow> catalog_rows(const DictionaryFolders& folders) {
  std::vector<CatalogRow> rows;
  if (folders.catalog) {
    for (const auto& entry : *folders.catalog) {
      if (!is_usable_catalog_entry(entry)) continue;
      CatalogRow row{entry.code, entry.name, entry.license, entry.version, entry.size_bytes};
      if (auto status = dictionary_status(folders, entry.code)) {
        row.installed = true;
        row.downloaded = status->downloaded;
        row.bundled = !status->downloaded;
        row.update_available = status->update_available;
        row.installed_version = status->version;
      }
      rows.push_back(std::move(row));
    }
  }
  for (const auto& info : installed_languages(folders)) {
    // Adds the built-in languages that the catalogue lacks, with a blank license and size 0
    // because only an entry carries those.
    if (!info.bundled || find_catalog_entry(folders.catalog, info.code)) continue;
    CatalogRow row{info.code, info.label, "", info.version, 0};
    row.installed = true;
    row.downloaded = info.downloaded;
    row.bundled = true;
    row.installed_version = info.version;
    rows.push_back(std::move(row));
  }
  // Stable, so entries that share a code keep their catalogue order.
  std::stable_sort(rows.begin(), rows.end(), [](const CatalogRow& a, const CatalogRow& b) { return a.code < b.code; });
  return rows;
}

}  // namespace velmora::spelling

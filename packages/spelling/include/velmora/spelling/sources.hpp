// Where a language's dictionary comes from: the downloaded folder under the data folder (its
// marker "meta.json", else the catalogue's file names), then the two built-in dictionaries in
// the resource folder. Reads files only; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmora/spelling/spell_error.hpp"

namespace velmora::spelling {

// One dictionary of the catalogue "dictionary-catalog/catalog.json".
struct CatalogEntry {
  std::string code, name, aff, dic, license, version, upstream_dir, aff_sha256, dic_sha256;
  std::uint64_t size_bytes = 0;
  bool operator==(const CatalogEntry&) const = default;
};

// "meta.json" of an installed dictionary.
struct InstalledMeta {
  std::string version, aff, dic, aff_sha256, dic_sha256;
  bool operator==(const InstalledMeta&) const = default;
};

struct BuiltinDictionary {
  std::string_view code, aff_stem, dic_stem, subfolder;
};
inline constexpr std::array<BuiltinDictionary, 2> kBuiltinDictionaries{{
    {"en", "en_US", "en_US", "en"},
    {"es", "es_ANY", "es_ANY", "es"},
}};
const BuiltinDictionary* find_builtin(std::string_view code);

struct DictionaryFolders {
  std::optional<std::filesystem::path> builtin_dir;
  std::optional<std::filesystem::path> data_dir;
  const std::vector<CatalogEntry>* catalog = nullptr;  // none: no catalogue
};

// The first usable entry of the code (is_usable_catalog_entry).
const CatalogEntry* find_catalog_entry(const std::vector<CatalogEntry>* catalog, std::string_view code);

// Any failure (missing, unreadable, not such an object, a key missing or repeated, a file name
// that is not plain) is none.
std::optional<InstalledMeta> read_installed_meta(const std::filesystem::path& folder);
// Two-space indentation, keys version, aff, dic, aff_sha256, dic_sha256, no final line break.
std::string installed_meta_text(const InstalledMeta& meta);

// A code that may name a folder under the data folder: one plain path component of ASCII
// letters, digits, "_" and "-".
bool is_plain_code(std::string_view code);
// A file name that stays in its dictionary's folder: one plain path component of ASCII letters,
// digits, "_", "-" and ".", not beginning with "." (so neither "." nor "..").
bool is_plain_file_name(std::string_view name);
// A catalogue entry whose code and file names are plain: any other could write or read outside
// its folder, and is refused (as if the catalogue did not list it).
bool is_usable_catalog_entry(const CatalogEntry& entry);
// data_dir/code when the code is plain and names a folder that exists there (checked on the
// canonical path, so a link out of the data folder does not count).
std::optional<std::filesystem::path> installed_folder(const std::filesystem::path& data_dir, std::string_view code);

struct DictionaryFiles {
  std::filesystem::path aff, dic;
};
// The first source that has both files; DictionaryNotFound carrying the code when none has.
std::expected<DictionaryFiles, SpellcheckError> find_dictionary_files(const DictionaryFolders& folders,
                                                                      std::string_view code);

}  // namespace velmora::spelling

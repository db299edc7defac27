/*
 * Turns a language code into the affix file and word file to load. The lookup tries the data
 * folder first, with file names from the folder's own marker or, failing that, from the catalog,
 * and then falls back to the built-in table. Codes and file names must pass a narrow ASCII check
 * before they are joined to the data folder, so a name read from a marker or a catalog holds no
 * path separator. Nothing is remembered between calls: the disk is read again each time.
 */
#include "velmora/spelling/sources.hpp"

#include <algorithm>
#include <system_error>

#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::spelling {

namespace fs = std::filesystem;
namespace sj = util_io::json;

namespace {

// Looks at the entry itself without following a link, so a dangling symbolic link counts as
// present. The error_code keeps a failed lookup from throwing; it reads as absent.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool valid_text(const fs::path& path) { return util_io::is_valid_utf8(path.native()); }

}  // namespace

const BuiltinDictionary* find_builtin(std::string_view code) {
  for (const auto& row : kBuiltinDictionaries) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// A null catalog means no match. An entry with the right code but unusable names is passed over
// and the search goes on, so a later duplicate can still win. The result points into the vector
// and lasts as long as its elements stay put.
const CatalogEntry* find_catalog_entry(const std::vector<CatalogEntry>* catalog, std::string_view code) {
  if (catalog == nullptr) return nullptr;
  for (const auto& entry : *catalog) {
    if (entry.code == code && is_usable_catalog_entry(entry)) return &entry;
  }
  return nullptr;
}

// An unreadable file, bad JSON, a missing member and a file name that is not plain all give
// nullopt alike, which sends find_dictionary_files on to the catalog. The version and the digests
// are read but not checked here.
std::optional<InstalledMeta> read_installed_meta(const fs::path& folder) {
  auto bytes = util_io::read_file_bytes(folder / "meta.json");
  if (!bytes) return std::nullopt;
  auto value = sj::parse(*bytes);
  if (!value) return std::nullopt;
  InstalledMeta meta;
  auto text = [](std::string& slot) {
    return [&slot](const sj::Value& v) { return sj::assign(slot, sj::get_string(v)); };
  };
  auto read = sj::read_object(*value, "struct InstalledMeta",
                              {sj::required("version", text(meta.version)), sj::required("aff", text(meta.aff)),
                               sj::required("dic", text(meta.dic)), sj::required("aff_sha256", text(meta.aff_sha256)),
                               sj::required("dic_sha256", text(meta.dic_sha256))});
  if (!read || !is_plain_file_name(meta.aff) || !is_plain_file_name(meta.dic)) return std::nullopt;
  return meta;
}

std::string installed_meta_text(const InstalledMeta& meta) {
  std::string out = "{";
  auto member = [&out](std::string_view key, std::string_view value, bool last) {
    out += "\n  ";
    sj::append_string(out, key);
    out += ": ";
    // Keys and values both go through append_string, so quoting is left to the JSON helper; the
    // last flag drops the comma JSON forbids before the closing brace.
    sj::append_string(out, value);
    if (!last) out += ",";
  };
  member("version", meta.version, false);
  member("aff", meta.aff, false);
  member("dic", meta.dic, false);
  member("aff_sha256", meta.aff_sha256, false);
  member("dic_sha256", meta.dic_sha256, true);
  out += "\n}";
  return out;
}

// "de_DE" passes and "../up" fails at its first dot. Bytes of 0x80 and above fail too, whether
// char is signed or not.
bool is_plain_code(std::string_view code) {
  if (code.empty()) return false;
  for (char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool is_plain_file_name(std::string_view name) {
  // Refusing a leading dot rules out "." and "..", while inner dots stay allowed for names such as
  // "de_DE.aff".
  if (name.empty() || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || is_plain_code(std::string_view(&c, 1)); });
}

bool is_usable_catalog_entry(const CatalogEntry& entry) {
  return is_plain_code(entry.code) && is_plain_file_name(entry.aff) && is_plain_file_name(entry.dic);
}

std::optional<fs::path> installed_folder(const fs::path& data_dir, std::string_view code) {
  if (!is_plain_code(code)) return std::nullopt;
  const fs::path folder = data_dir / std::string(code);
  std::error_code ec;
  // The status of the link itself is taken, so a symbolic link in place of the language folder is
  // refused even if it leads to a directory.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return std::nullopt;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  // The data folder may itself be reached through links, so both sides are resolved before the
  // comparison. The caller still gets the unresolved path.
  const fs::path base = fs::canonical(data_dir, ec);
  if (ec || real.parent_path() != base) return std::nullopt;
  return folder;
}

std::expected<DictionaryFiles, SpellcheckError> find_dictionary_files(const DictionaryFolders& folders,
                                                                      std::string_view code) {
  std::optional<DictionaryFiles> found;
  if (folders.data_dir) {
    if (auto folder = installed_folder(*folders.data_dir, code)) {
      // Both files must be present for a source to count. A marker naming a missing file leads to
      // the catalog's names, and if those are missing as well, to the built-in folder.
      if (auto meta = read_installed_meta(*folder); meta && entry_exists(*folder / meta->aff) && entry_exists(*folder / meta->dic)) {
        found = DictionaryFiles{*folder / meta->aff, *folder / meta->dic};
      } else if (const CatalogEntry* entry = find_catalog_entry(folders.catalog, code);
                 entry && entry_exists(*folder / entry->aff) && entry_exists(*folder / entry->dic)) {
        found = DictionaryFiles{*folder / entry->aff, *folder / entry->dic};
      }
    }
  }
  if (!found && folders.builtin_dir) {
    if (const BuiltinDictionary* row = find_builtin(code)) {
      const fs::path folder = *folders.builtin_dir / std::string(row->subfolder);
      DictionaryFiles files{folder / (std::string(row->aff_stem) + ".aff"), folder / (std::string(row->dic_stem) + ".dic")};
      if (entry_exists(files.aff) && entry_exists(files.dic)) found = files;
    }
  }
  if (!found) return std::unexpected(SpellcheckError::dictionary_not_found(std::string(code)));
  // The folder part comes from the caller and may hold arbitrary bytes, so the finished paths are
  // checked, not just the names.
  if (!valid_text(found->aff) || !valid_text(found->dic)) {
    return std::unexpected(SpellcheckError::load_failed("invalid path"));
  }
  return *found;
}

}  // namespace velmora::spelling

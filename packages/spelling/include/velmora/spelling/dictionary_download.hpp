// The download of one catalogue dictionary into "<data folder>/<code>": the affix file, then the
// word file, each received into "<name>.part" on the shared road and checked against the pinned
// digest; only when both are verified are they moved into place, then the marker "meta.json".
// Every step is reported as a DictionaryStatus on "dictionary_progress_<code>".
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/language-pack/status.hpp"
#include "velmora/spelling/sources.hpp"
#include "velmora/spelling/spell_error.hpp"

namespace velmora::spelling {

struct DictionaryStatus {
  enum class Kind { not_installed, downloading, verifying, installed, error };
  Kind kind = Kind::not_installed;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::string message;
  bool operator==(const DictionaryStatus&) const = default;
};
// {"kind":"notInstalled"}, {"kind":"downloading","downloaded":0,"total":null}, ...
util_io::json::Value to_json(const DictionaryStatus& status);
void write_dictionary_status(const language_pack::StatusSink& sink, std::string_view event,
                             const DictionaryStatus& status);
std::string dictionary_event_name(std::string_view code);  // "dictionary_progress_<code>"

// The repository's host; a configured mirror replaces it (and may then be a file:// folder).
inline constexpr std::string_view kDictionaryHost = "https://raw.githubusercontent.com";
struct DictionarySource {
  std::string base = std::string(kDictionaryHost);
  bool allow_file = false;
  std::chrono::milliseconds idle_timeout{30'000};
};
// base + "/elastic/hunspell/master/dicts/<upstreamDir>/<file>"
std::string dictionary_file_url(const DictionarySource& source, std::string_view upstream_dir, std::string_view file);

// A dictionary file larger than this is refused, whether its length is announced or not.
inline constexpr std::uint64_t kMaxDictionaryFileBytes = 64ull << 20;

// Steps up to the marker and its first "installed"; the caller evicts the loaded handle and
// emits "installed" once more. Errors are returned, not emitted. An entry that is not usable
// (is_usable_catalog_entry) is refused before anything is written: "Catalog parse error: entry {}
// names a file outside its folder".
std::expected<void, SpellcheckError> download_dictionary(const language_pack::StatusSink& sink,
                                                         const std::filesystem::path& data_dir,
                                                         const CatalogEntry& entry, const DictionarySource& source);

// Claims "<data folder>/<code>" for one installation at a time across the process.
class InstallClaim {
 public:
  static std::optional<InstallClaim> take(const std::filesystem::path& folder);
  InstallClaim(InstallClaim&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }
  InstallClaim& operator=(InstallClaim&&) = delete;
  ~InstallClaim();

 private:
  explicit InstallClaim(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

}  // namespace velmora::spelling

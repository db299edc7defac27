// The file-level rules of a new story-bible entry and of a document imported into one: the
// parent folder (always inside StoryBible/), the entry's file name, the title taken from an
// imported file's name, and the imported pictures stored as assets. Pure functions except
// write_import_assets, which writes under the project root only.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmora/import-service/doc_convert.hpp"

namespace velmora::story_bible {

inline constexpr std::string_view kOutsideBible = "Cannot create a bible entry outside StoryBible/";

// The project-relative folder that receives a new entry: "StoryBible" when absent or blank,
// otherwise the path with one leading "/" removed and backslashes as "/" (trailing "/" and
// empty components dropped). Refused with kOutsideBible: an absolute path, any "." or ".."
// component, and every folder that is not StoryBible or below it.
std::expected<std::string, std::string> entry_parent_folder(const std::optional<std::string>& parent);

// "{stem}.md", else "{stem}-{n}.md" for n = 2…9999, else "{ulid}.md", where stem is the
// sanitised title; the first name `taken` refuses not. A title with no storable name goes
// straight to the ULID name.
std::string entry_file_name(std::string_view title, const std::function<bool(const std::string&)>& taken);

// An imported file's title: its name after the last "/", cut before its last "." unless that
// "." is the first character.
std::string import_title(std::string_view filename);

struct StoredAsset {
  std::string token;     // the placeholder it replaces
  std::string rel_path;  // "StoryBible/assets/<ULID>.<ext>"
};

// Creates StoryBible/assets when missing and writes each picture there atomically (a crash
// never leaves half a picture under a name an entry links to) as "<new ULID>.<ext>"; an
// extension that is not 1 to 10 ASCII letters or digits is stored as "bin". Stops at the first
// failure with the system's text; the files already written stay.
std::expected<std::vector<StoredAsset>, std::string> write_import_assets(
    const std::filesystem::path& root, const std::vector<import_service::ExtractedImage>& images);

// Every occurrence of each asset's token replaced by its path, asset by asset.
std::string replace_asset_tokens(std::string markdown, const std::vector<StoredAsset>& assets);

}  // namespace velmora::story_bible

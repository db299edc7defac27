// The version marker written after a complete installation: the proof that the files of the
// data folder came from the pinned archive.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/language-pack/pack_error.hpp"

namespace velmora::language_pack {

struct VersionFile {
  std::string lang;
  std::string source_sha256;
  std::uint32_t schema_version = 1;
  std::optional<std::uint32_t> fst_format_version;  // the lemma and rhyme markers carry it

  bool operator==(const VersionFile&) const = default;
};

// Two-space indented, keys in the order lang, source_sha256, schema_version[, fst_format_version].
std::string version_file_text(const VersionFile& marker);
// Other keys ignored; a missing or repeated key, a wrong type or no JSON object is none.
// `with_fst` says whether fst_format_version is required.
std::optional<VersionFile> parse_version_file(std::string_view text, bool with_fst);
std::optional<VersionFile> read_version_file(const std::filesystem::path& path, bool with_fst);
// An ordinary create-and-write.
std::expected<void, PackError> write_version_file(const std::filesystem::path& path, const VersionFile& marker);

}  // namespace velmora::language_pack

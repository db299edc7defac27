/*
 * Writes and reads the small JSON marker that records the language, source digest and schema
 * version of an installed pack. Reading folds its failures, from a missing file to a field that
 * does not fit, into nullopt, which is_pack_installed takes as not installed. Writing reports its
 * error instead.
 */
#include "velmora/language-pack/version_file.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/json_writer.hpp"

namespace velmora::language_pack {

namespace json = util_io::json;

// The layout is put together by hand, while append_string writes the string values. The FST line
// appears only when the marker has that version.
std::string version_file_text(const VersionFile& marker) {
  std::string out = "{\n  \"lang\": ";
  json::append_string(out, marker.lang);
  out += ",\n  \"source_sha256\": ";
  json::append_string(out, marker.source_sha256);
  out += fmt::format(",\n  \"schema_version\": {}", marker.schema_version);
  if (marker.fst_format_version) out += fmt::format(",\n  \"fst_format_version\": {}", *marker.fst_format_version);
  out += "\n}";
  return out;
}

std::optional<VersionFile> parse_version_file(std::string_view text, bool with_fst) {
  auto value = json::parse(text);
  if (!value) return std::nullopt;
  VersionFile marker;
  std::uint32_t fst = 0;
  // The setters write through references into marker and fst, so both must outlive the read_object
  // call below.
  std::vector<json::Field> fields = {
      json::required("lang", [&](const json::Value& v) { return json::assign(marker.lang, json::get_string(v)); }),
      json::required("source_sha256",
                     [&](const json::Value& v) { return json::assign(marker.source_sha256, json::get_string(v)); }),
      json::required("schema_version",
                     [&](const json::Value& v) { return json::assign(marker.schema_version, json::get_u32(v)); }),
  };
  // The field is demanded only when asked for, so a marker written without it is refused for a
  // spec that uses the FST format.
  if (with_fst) {
    fields.push_back(
        json::required("fst_format_version", [&](const json::Value& v) { return json::assign(fst, json::get_u32(v)); }));
  }
  if (!json::read_object(*value, "struct VersionFile", std::span<const json::Field>(fields))) return std::nullopt;
  if (with_fst) marker.fst_format_version = fst;
  return marker;
}

std::optional<VersionFile> read_version_file(const std::filesystem::path& path, bool with_fst) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return parse_version_file(bytes.str(), with_fst);
}

std::expected<void, PackError> write_version_file(const std::filesystem::path& path, const VersionFile& marker) {
  // Stream calls need not set errno, so it is cleared to keep an older error from being reported.
  // If it is still 0 after a failure, EIO is used.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(PackError::io(os_text(errno ? errno : EIO)));
  const std::string text = version_file_text(marker);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Brings buffered write errors out before the check; the destructor would flush too, but could
  // not report them.
  out.flush();
  if (!out) return std::unexpected(PackError::io(os_text(errno ? errno : EIO)));
  return {};
}

}  // namespace velmora::language_pack

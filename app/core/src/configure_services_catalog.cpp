// The spelling dictionary catalogue shipped in the resources (dictionary-catalog/catalog.json).

#include "velmora/app/configure_services.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::app {

namespace sj = util_io::json;

namespace {

// Builds one catalogue row. All its fields are marked as required, and on an error the partly
// filled entry is dropped and the error passed on.
sj::Result<CatalogEntry> read_entry(const sj::Value& v) {
  CatalogEntry e;
  // Makes a reader that writes into one string of `e`. The inner lambda refers to the field
  // itself, which outlives read_object, so it stays valid after this helper returns.
  auto text = [](std::string& slot) {
    return [&slot](const sj::Value& value) { return sj::assign(slot, sj::get_string(value)); };
  };
  auto read = sj::read_object(v, "struct CatalogEntry",
                              {sj::required("code", text(e.code)), sj::required("name", text(e.name)),
                               sj::required("aff", text(e.aff)), sj::required("dic", text(e.dic)),
                               sj::required("license", text(e.license)), sj::required("version", text(e.version)),
                               sj::required("upstreamDir", text(e.upstream_dir)),
                               sj::required("affSha256", text(e.aff_sha256)),
                               sj::required("dicSha256", text(e.dic_sha256)),
                               sj::required("sizeBytes", [&e](const sj::Value& value) {
                                 // The size is a number, read as unsigned 64-bit, so it cannot use
                                 // the string reader.
                                 return sj::assign(e.size_bytes, sj::get_u64(value));
                               })});
  if (!read) return std::unexpected(read.error());
  return e;
}

}  // namespace

std::expected<std::vector<CatalogEntry>, std::string> parse_dictionary_catalog(std::string_view bytes) {
  auto value = sj::parse(bytes);
  if (!value) return std::unexpected("Catalog parse error: " + value.error().message());
  // An error here rejects the whole catalogue; no partial list is returned.
  auto entries = sj::get_list(*value, read_entry);
  if (!entries) return std::unexpected("Catalog parse error: " + entries.error().message());
  return std::move(*entries);
}

std::expected<std::vector<CatalogEntry>, std::string> read_dictionary_catalog(const std::filesystem::path& file) {
  const auto bytes = util_io::read_file_bytes(file);
  // The prefix differs from the parse errors, so the warning logged by load_spelling_catalogue
  // tells an unreadable file from a malformed one.
  if (!bytes) return std::unexpected("I/O error: " + bytes.error().message());
  return parse_dictionary_catalog(*bytes);
}

}  // namespace velmora::app

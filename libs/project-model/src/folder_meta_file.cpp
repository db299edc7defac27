// .folder.json: strict reading, the exact written form and the file on disk.

#include "model_file.hpp"
#include "model_paths.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::project_model {

namespace json = util_io::json;
using json::assign;
using json::Value;

// The comparison is exact and case-sensitive, so "Title" gives 3 just like an unknown key.
std::size_t visit_folder_meta_field(std::string_view key) {
  if (key == "ulid") return 0;
  if (key == "title") return 1;
  if (key == "synopsis") return 2;
  return 3;
}

// Works in two passes: the text must first be valid JSON, then the members are read into meta. A
// fault in either returns the error alone, so a half-filled meta never reaches the caller.
json::Result<FolderMeta> parse_folder_meta(std::string_view bytes) {
  auto root = json::parse(bytes);
  if (!root) return std::unexpected(root.error());
  FolderMeta meta;
  auto st = json::read_object(
      *root, "struct FolderMeta",
      {
          json::required("ulid", [&](const Value& x) { return assign(meta.ulid, json::get_string(x)); }),
          json::required("title", [&](const Value& x) { return assign(meta.title, json::get_string(x)); }),
          json::optional("synopsis", [&](const Value& x) {
            // Null and a missing key both leave synopsis unset, while "" is kept as a present but
            // empty text.
            return assign(meta.synopsis, json::get_optional(x, json::get_string));
          }),
      });
  if (!st) return std::unexpected(st.error());
  return meta;
}

// The key order is part of the written form, whatever order the file that was read had.
json::Status write_folder_meta_json(const FolderMeta& meta, std::string& out) {
  json::Writer w(out);
  w.begin_object();
  w.key("ulid");
  w.string(meta.ulid);
  w.key("title");
  w.string(meta.title);
  // The one member written as null rather than left out.
  w.key("synopsis");
  if (meta.synopsis) {
    w.string(*meta.synopsis);
  } else {
    w.null();
  }
  w.end_object();
  return w.finish();
}

std::expected<std::optional<FolderMeta>, LayoutError> load_folder_meta(
    const std::filesystem::path& folder) {
  const auto path = detail::folder_meta_file_path(folder);
  // A failed stat means "no metadata", an empty optional rather than an error. Once past this
  // check, failures are errors: a directory named .folder.json passes stat and then fails to read
  // with kind Io.
  if (!detail::metadata_readable(path)) return std::optional<FolderMeta>();
  auto bytes = detail::read_model_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto meta = detail::parse_model_file(path, *bytes, parse_folder_meta);
  if (!meta) return std::unexpected(meta.error());
  return std::optional<FolderMeta>(std::move(*meta));
}

// The lambda may hold meta by reference because save_model_file runs it before returning.
std::expected<void, LayoutError> save_folder_meta(const std::filesystem::path& folder,
                                                  const FolderMeta& meta) {
  return detail::save_model_file(detail::folder_meta_file_path(folder), [&](std::string& out) {
    return write_folder_meta_json(meta, out);
  });
}

}  // namespace velmora::project_model

/*
 * Turns the identity file's JSON text into a StoredIdentity and back, without touching the disk
 * itself.
 */
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::document_revision {

namespace json = util_io::json;

std::optional<StoredIdentity> parse_stored_identity(std::string_view text) {
  auto value = json::parse(text);
  if (!value) {
    return std::nullopt;
  }
  StoredIdentity identity;
  auto status = json::read_object(
      *value, "struct StoredIdentity",
      {json::required("installation_id",
                      [&](const json::Value& v) {
                        return json::assign(identity.installation_id, json::get_string(v));
                      }),
       json::optional("machine_binding", [&](const json::Value& v) {
         // A missing key and an explicit null both end as no binding, so files without the key
         // stay readable.
         return json::assign(identity.machine_binding,
                             json::get_optional(v, json::get_string));
       })});
  // `identity` may be partly filled by now, so it is dropped whole rather than returned.
  if (!status) {
    return std::nullopt;
  }
  return identity;
}

std::string serialize_stored_identity(const StoredIdentity& identity) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object();
  writer.key("installation_id");
  writer.string(identity.installation_id);
  writer.key("machine_binding");
  // The key is written even without a binding, so the file has the same two keys in both cases.
  if (identity.machine_binding) {
    writer.string(*identity.machine_binding);
  } else {
    writer.null();
  }
  writer.end_object();
  return out;
}

}  // namespace velmora::document_revision

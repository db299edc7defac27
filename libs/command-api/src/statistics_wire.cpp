/*
 * Parses the JSON form of a statistics scope, an object whose "kind" is "whole" or "documents".
 * The kind is found first, wherever it stands among the members, because it decides which fields
 * the second pass requires. Errors from either pass go back to the caller.
 */
#include "velmora/command-api/statistics.hpp"

namespace velmora::command_api {

namespace json = util_io::json;

util_io::json::Result<StatsScope> read_stats_scope(const json::Value& value) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "internally tagged enum StatsScopeDto"));
  const json::Value* kind = nullptr;
  for (const json::Member& m : value.members()) {
    if (m.key != "kind") continue;
    // A repeated "kind" is refused rather than letting one of the two win.
    if (kind != nullptr) return std::unexpected(json::duplicate_field(m));
    kind = &m.value;
  }
  if (kind == nullptr) return std::unexpected(json::missing_field(value, "kind"));
  static constexpr std::string_view kinds[] = {"whole", "documents"};
  auto which = json::get_variant(*kind, kinds);
  if (!which) return std::unexpected(which.error());
  StatsScope scope;
  // get_variant yields an index into `kinds`, so the order of that array matters: 1 is
  // "documents".
  scope.documents = *which == 1;
  // The second pass must list "kind" as a field, but its value has already been read.
  const auto ignore = [](const json::Value&) -> json::Status { return {}; };
  json::Status done = scope.documents
      ? json::read_object(value, "struct variant StatsScopeDto::Documents",
                          {json::required("kind", ignore), json::required("ulids", [&](const json::Value& v) {
                             return json::assign(scope.ulids, json::get_string_list(v));
                           })})
      : json::read_object(value, "struct variant StatsScopeDto::Whole", {json::required("kind", ignore)});
  if (!done) return std::unexpected(done.error());
  return scope;
}

}  // namespace velmora::command_api

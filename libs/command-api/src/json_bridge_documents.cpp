// The document reply on the wire.
#include <optional>

#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/json_bridge.hpp"

namespace velmora::command_api {

namespace {

template <typename T>
Json optional_json(const std::optional<T>& value) {
  // Works for each optional field whose type Json can be built from; an empty one becomes null and
  // keeps its key.
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json document_reply_json(const DocumentReply& reply) {
  Json out = Json::object();
  out["ulid"] = reply.ulid;
  out["title"] = reply.title;
  out["synopsis"] = optional_json(reply.synopsis);
  out["language"] = optional_json(reply.language);
  out["label"] = optional_json(reply.label);
  out["status"] = optional_json(reply.status);
  out["notes"] = optional_json(reply.notes);
  out["keywords"] = reply.keywords;
  out["target"] = optional_json(reply.target);
  out["deadline"] = optional_json(reply.deadline);
  // "extra" is written only when it is an object with at least one member; otherwise the key is
  // absent, not null or {}.
  if (reply.extra.is_object() && !reply.extra.members().empty()) out["extra"] = to_json(reply.extra);
  out["body"] = reply.body;
  out["content_hash"] = reply.content_hash;
  return out;
}

// dump() throws on text that is not valid UTF-8, so callers must pass valid strings or handle the
// exception.
std::string document_reply_to_json(const DocumentReply& reply) { return document_reply_json(reply).dump(); }

}  // namespace velmora::command_api

// The editor's document commands: reading a document with its metadata and saving it through
// the command layer's save road (the same road the agents' edits take).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/core_services.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/json_bridge.hpp"

namespace velmora::app {

namespace {

// The name is copied into a string first because a string literal and a string_view cannot be
// joined with plus.
std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

// Required means that the key must be present. A null value is not treated as absent: it goes to
// T's decoder, which accepts or refuses it. On failure out keeps its earlier value.
template <typename T>
std::expected<void, std::string> required(const Json& object, std::string_view key, T& out) {
  auto it = object.find(std::string(key));
  if (it == object.end()) return std::unexpected(missing_field(key));
  auto value = ArgDecoder<T>::decode(*it);
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

// Absent or null: none.
template <typename T>
std::expected<void, std::string> optional_field(const Json& object, std::string_view key, std::optional<T>& out) {
  auto it = object.find(std::string(key));
  // Null and absent are the same here: {"synopsis": null} and {} both leave the optional as it
  // was, which is empty for a fresh MetaArgs.
  if (it == object.end() || it->is_null()) return {};
  auto value = ArgDecoder<T>::decode(*it);
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

// Absent: the default.
template <typename T>
std::expected<void, std::string> defaulted(const Json& object, std::string_view key, T& out) {
  auto it = object.find(std::string(key));
  // Absence alone keeps the default; unlike in optional_field, an explicit null is given to the
  // decoder.
  if (it == object.end()) return {};
  auto value = ArgDecoder<T>::decode(*it);
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

// Reads the fields one after another and stops at the first failure, so the order of these lines
// decides which error is reported. With {} that is "missing field `id`". Keys not named here are
// ignored; free-form entries belong under extra.
std::expected<command_api::MetaArgs, std::string> decode_meta(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct MetaArgs"));
  command_api::MetaArgs meta;
  std::expected<void, std::string> step;
  // One step variable is reused: the assignment yields the expected itself, which is then tested.
  // A field added without this test would lose its error at the next assignment.
  if (!(step = required(v, "id", meta.id))) return std::unexpected(step.error());
  if (!(step = required(v, "title", meta.title))) return std::unexpected(step.error());
  if (!(step = optional_field(v, "synopsis", meta.synopsis))) return std::unexpected(step.error());
  if (!(step = optional_field(v, "language", meta.language))) return std::unexpected(step.error());
  if (!(step = optional_field(v, "label", meta.label))) return std::unexpected(step.error());
  if (!(step = optional_field(v, "status", meta.status))) return std::unexpected(step.error());
  if (!(step = optional_field(v, "notes", meta.notes))) return std::unexpected(step.error());
  if (!(step = defaulted(v, "keywords", meta.keywords))) return std::unexpected(step.error());
  if (!(step = optional_field(v, "target", meta.target))) return std::unexpected(step.error());
  if (!(step = optional_field(v, "deadline", meta.deadline))) return std::unexpected(step.error());
  // A missing extra keeps the struct's own default, but a present one must be an object, so null
  // is refused here although it is accepted for the optional fields above.
  if (auto it = v.find("extra"); it != v.end()) {
    if (!it->is_object()) return std::unexpected(invalid_type(*it, "a map"));
    meta.extra = command_api::to_strict_value(*it);
  }
  return meta;
}

}  // namespace

template <>
struct ArgDecoder<command_api::WriteDocumentArgs> {
  // Path is decoded first, then meta, body and expected_hash. With a good path and an empty meta,
  // the error is "missing field `id`", and a missing body goes unreported until meta is right.
  static std::expected<command_api::WriteDocumentArgs, std::string> decode(const Json& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct WriteDocumentArgs"));
    command_api::WriteDocumentArgs args;
    std::expected<void, std::string> step;
    if (!(step = required(v, "path", args.path))) return std::unexpected(step.error());
    auto meta = v.find("meta");
    // Handled apart from the helpers because meta goes through decode_meta and not through an
    // ArgDecoder; the error text is kept the same as theirs.
    if (meta == v.end()) return std::unexpected(missing_field("meta"));
    auto decoded = decode_meta(*meta);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    args.meta = std::move(*decoded);
    if (!(step = required(v, "body", args.body))) return std::unexpected(step.error());
    if (!(step = required(v, "expected_hash", args.expected_hash))) return std::unexpected(step.error());
    return args;
  }
};

void register_document_commands(CommandRegistry& registry) {
  registry.add<std::string>("read_document_cmd", [](CommandContext& ctx, std::string path) -> CommandResult {
    // The binder state goes along with the path, as the reply joins the document with its
    // metadata.
    auto reply = command_api::read_document_with_meta(path, ctx.app().state<BinderState>());
    if (!reply) return std::unexpected(Rejection(std::move(reply.error())));
    return command_api::document_reply_json(*reply);
  });

  registry.add<command_api::WriteDocumentArgs>(
      "write_document_cmd", [](CommandContext& ctx, command_api::WriteDocumentArgs args) -> CommandResult {
        App& app = ctx.app();
        // The services are assembled anew for this save: through them it emits events, hands
        // snapshots to the blocking pool and records a pending cloud sync. The expected hash
        // travels inside args, and the hash that comes back is the reply.
        auto hash = command_api::apply_document_write(core_services(app), app.state<HashRegistryState>(),
                                                      app.state<BinderState>(), app.state<SearchState>(),
                                                      app.state<SnapshotState>(), args);
        if (!hash) return std::unexpected(Rejection(std::move(hash.error())));
        return Json(std::move(*hash));
      });
}

}  // namespace velmora::app

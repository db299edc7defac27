// The story bible's commands: a new empty entry or folder, the duplicate of an entry or folder,
// and import_document_cmd, which turns one outside file (its bytes as the interface read them)
// into a new entry with its pictures stored as assets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/story_bible_ops.hpp"

namespace velmora::app {

using command_api::CreateStoryEntryArgs;
using command_api::ImportDocumentArgs;

namespace {

// The new folder's title and the folder it goes into.
struct BibleFolderArgs {
  // Required: decoding fails without it.
  std::string title;
  // Stays empty when no parent was given, and is passed on in that form to the command layer.
  std::optional<std::string> parent_path;
};

// The required `title` and optional `parentPath` of a new entry or folder.
template <typename Args>
std::expected<void, std::string> decode_title_and_parent(const Json& v, Args& args) {
  // Works for any argument type with title and parent_path members; the entry and folder decoders
  // below both use it. It writes straight into args, so after a failed parentPath the title is
  // already set. The callers therefore drop args on an error.
  auto title = text_member(v, "title");
  if (!title) return std::unexpected(std::move(title.error()));
  args.title = std::move(*title);
  auto parent = optional_text_member(v, "parentPath");
  if (!parent) return std::unexpected(std::move(parent.error()));
  args.parent_path = std::move(*parent);
  return {};
}

}  // namespace

// The decoders stand outside the unnamed namespace because a specialization must be declared in a
// namespace that encloses its template. They must also come before the registrations that use
// them.
template <>
struct ArgDecoder<CreateStoryEntryArgs> {
  static std::expected<CreateStoryEntryArgs, std::string> decode(const Json& v) {
    // The member lookups that follow assume an object, so any other JSON value is turned away
    // first with a text naming the expected struct.
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct CreateStoryEntryArgs"));
    CreateStoryEntryArgs args;
    // The type is read before the title and parent, so when several members are wrong the error is
    // about entryType.
    auto entry_type = text_member(v, "entryType");
    if (!entry_type) return std::unexpected(std::move(entry_type.error()));
    args.entry_type = std::move(*entry_type);
    if (auto placed = decode_title_and_parent(v, args); !placed) return std::unexpected(std::move(placed.error()));
    return args;
  }
};

// The struct is local to this file, yet its decoder is found by the registry's template through
// the type alone.
template <>
struct ArgDecoder<BibleFolderArgs> {
  static std::expected<BibleFolderArgs, std::string> decode(const Json& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct BibleFolderArgs"));
    BibleFolderArgs args;
    if (auto placed = decode_title_and_parent(v, args); !placed) return std::unexpected(std::move(placed.error()));
    return args;
  }
};

// Reads the members in a fixed order: bytes, filename, entryType, title, parentPath. The first
// failure is returned and the rest are not looked at.
template <>
struct ArgDecoder<ImportDocumentArgs> {
  static std::expected<ImportDocumentArgs, std::string> decode(const Json& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct ImportDocumentArgs"));
    ImportDocumentArgs args;
    const auto bytes = v.find("bytes");
    if (bytes == v.end()) return std::unexpected(std::string("missing field `bytes`"));
    // The file arrives as a JSON array of numbers, each of which must fit a byte: [80, 75] becomes
    // two bytes, while a 256 in the list fails the decoding.
    auto values = ArgDecoder<std::vector<std::uint8_t>>::decode(*bytes);
    if (!values) return std::unexpected(std::move(values.error()));
    // Copied element by element through iterators, so the target's element type need not be the
    // decoder's std::uint8_t.
    args.bytes.assign(values->begin(), values->end());
    auto filename = text_member(v, "filename");
    if (!filename) return std::unexpected(std::move(filename.error()));
    args.filename = std::move(*filename);
    auto entry_type = text_member(v, "entryType");
    if (!entry_type) return std::unexpected(std::move(entry_type.error()));
    args.entry_type = std::move(*entry_type);
    // The title is optional for an import, unlike for a new entry, which is why
    // decode_title_and_parent cannot be used here.
    auto title = optional_text_member(v, "title");
    if (!title) return std::unexpected(std::move(title.error()));
    args.title = std::move(*title);
    auto parent = optional_text_member(v, "parentPath");
    if (!parent) return std::unexpected(std::move(parent.error()));
    args.parent_path = std::move(*parent);
    return args;
  }
};

void register_story_bible_commands(CommandRegistry& registry) {
  registry.add<CreateStoryEntryArgs>(
      "create_story_entry_cmd", [](CommandContext& ctx, CreateStoryEntryArgs args) -> CommandResult {
        App& app = ctx.app();
        // The hash registry is passed as a raw pointer; the application's state keeps the owner.
        auto entry = command_api::create_story_entry(args, app.state<BinderState>(), app.state<SearchState>(),
                                                     app.state<HashRegistryState>().registry.get());
        if (!entry) return std::unexpected(Rejection(std::move(entry.error())));
        // Queued only once the entry exists, so a rejected command announces nothing. The path
        // names the entry that was added.
        queue_binder_notices(app, entry->disk_path);
        // The answer calls the entry's disk_path relPath; the interface depends on that name.
        return Json{{"ulid", entry->ulid}, {"relPath", entry->disk_path}};
      });

  registry.add<BibleFolderArgs>("create_bible_folder_cmd", [](CommandContext& ctx, BibleFolderArgs args) -> CommandResult {
    App& app = ctx.app();
    auto made = command_api::create_bible_folder(app.state<BinderState>(), app.state<SearchState>(), args.title,
                                                 args.parent_path);
    if (!made) return std::unexpected(Rejection(std::move(made.error())));
    return command_api::to_json(*made);
  });

  // The arguments are source, optional target and locale, in that order. The source and locale are
  // both strings, so a swap would compile unnoticed.
  registry.add<std::string, std::optional<std::string>, std::string>(
      "duplicate_bible_node_cmd",
      [](CommandContext& ctx, std::string src, std::optional<std::string> target, std::string locale) -> CommandResult {
        App& app = ctx.app();
        auto copied = command_api::duplicate_bible_node(app.state<BinderState>(), app.state<SearchState>(), src,
                                                        target, locale, app.state<HashRegistryState>().registry.get());
        if (!copied) return std::unexpected(Rejection(std::move(copied.error())));
        // Called without a path here, while creating and importing name the one entry they made.
        queue_binder_notices(app);
        // Moves the result out, so nothing after this line may read it.
        return Json(std::move(*copied));
      });

  // Decoding has already been done when the handler runs: a malformed argument object never
  // reaches the import.
  registry.add<ImportDocumentArgs>("import_document_cmd", [](CommandContext& ctx, ImportDocumentArgs args) -> CommandResult {
    App& app = ctx.app();
    auto reply = command_api::import_document(args, app.state<BinderState>(), app.state<SearchState>(),
                                              app.state<HashRegistryState>().registry.get());
    if (!reply) return std::unexpected(Rejection(std::move(reply.error())));
    // The reply holds more than the new entry, and the notice needs only the entry's path. As with
    // a new entry, it follows a successful import only.
    queue_binder_notices(app, reply->entry.disk_path);
    return Json(command_api::to_json(*reply));
  });
}

}  // namespace velmora::app

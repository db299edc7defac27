// The spelling commands: decode, call the command layer, encode. An installation answers null
// at once; its task reports through "dictionary_progress_<code>" events.
#include <memory>
#include <optional>
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/spelling_ops.hpp"

namespace velmora::app {

namespace {

namespace sp = spelling;

// The copied handle lets the sink work after the command that made it has returned, which is when
// the install task reports.
language_pack::StatusSink status_sink(const AppHandle& app) {
  return language_pack::StatusSink([app](std::string_view event, const util_io::json::Value& payload) {
    emit_app_event(*app, event, command_api::to_json(payload));
  });
}

// En comes before Es; the order must match the members of the aggregate being filled.
command_api::ThesaurusEngines thesauri(App& app) {
  return {app.state<ThesaurusEnState>().engine, app.state<ThesaurusEsState>().engine};
}

// The repository's host, or a configured mirror ("spellcheck.dictionaries.url", e.g. the
// environment's VELMORA_DOWNLOAD_SPELLCHECK_DICTIONARIES_URL), which may be a file:// folder.
sp::DictionarySource dictionary_source() {
  // Built anew for each install command, so the mirror setting is asked for at that moment and not
  // when the commands are registered.
  sp::DictionarySource source;
  // An empty mirror setting counts as none: the source then keeps its default base, and the
  // permission for file addresses is left at its default too.
  if (auto mirror = environment_overrides()("spellcheck.dictionaries.url"); mirror && !mirror->empty()) {
    source.base = *mirror;
    source.allow_file = true;
  }
  return source;
}

// The encoder is a deduced parameter, so the functions below can be passed by name. It is called
// only with a present value; an error is moved into the rejection and the encoder never runs.
template <typename T>
CommandResult reply_or(std::expected<T, CommandError> done, auto encode) {
  if (!done) return std::unexpected(Rejection(std::move(done.error())));
  return encode(*done);
}

// The counterpart of reply_or for operations that yield nothing: success is answered with null.
CommandResult null_or(std::expected<void, CommandError> done) {
  if (!done) return std::unexpected(Rejection(std::move(done.error())));
  return Json(nullptr);
}

// An empty list gives an empty array, not null. The same holds for the other list encoders below.
Json strings(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}

Json misspellings(const std::vector<command_api::Misspelling>& list) {
  Json out = Json::array();
  for (const auto& m : list) {
    Json entry = Json::object();
    // The offsets go out exactly as the command layer counted them. Anything that shifts the text
    // between the check and the display makes them point at the wrong place.
    entry["start"] = m.start;
    entry["end"] = m.end;
    entry["word"] = m.text;
    out.push_back(std::move(entry));
  }
  return out;
}

// The member names written here are what the interface reads, and they differ from the C++ fields
// in places: update_available goes out as updateAvailable.
Json languages(const std::vector<sp::LanguageInfo>& list) {
  Json out = Json::array();
  for (const auto& l : list) {
    Json e = Json::object();
    e["code"] = l.code;
    e["label"] = l.label;
    e["bundled"] = l.bundled;
    e["downloaded"] = l.downloaded;
    e["version"] = l.version;
    e["updateAvailable"] = l.update_available;
    out.push_back(std::move(e));
  }
  return out;
}

// One row per catalogue entry, in the order received. It carries both the offered version and the
// installed one, so the two can be shown side by side.
Json catalog(const std::vector<sp::CatalogRow>& rows) {
  Json out = Json::array();
  for (const auto& r : rows) {
    Json e = Json::object();
    e["code"] = r.code;
    e["name"] = r.name;
    e["license"] = r.license;
    e["version"] = r.version;
    e["sizeBytes"] = r.size_bytes;
    e["installed"] = r.installed;
    e["downloaded"] = r.downloaded;
    e["bundled"] = r.bundled;
    e["updateAvailable"] = r.update_available;
    // The member is always present and is null when the row has no installed version, so a reader
    // need not test for a missing key.
    e["installedVersion"] = r.installed_version ? Json(*r.installed_version) : Json(nullptr);
    out.push_back(std::move(e));
  }
  return out;
}

// No state is a successful answer of null, distinct from the rejection that reply_or makes of an
// error.
Json dictionary_status(const std::optional<sp::DictionaryState>& status) {
  if (!status) return Json(nullptr);
  Json e = Json::object();
  e["code"] = status->code;
  e["installedVersion"] = status->version;
  // The flag is folded into one word: downloaded true gives "downloaded", false gives "bundled".
  // No third value exists.
  e["source"] = status->downloaded ? "downloaded" : "bundled";
  e["updateAvailable"] = status->update_available;
  return e;
}

// Registers the same handler under the given name, so installing and updating share one path. The
// handler captures nothing, the name included, and so does not depend on how long the name's text
// lives.
void add_install(CommandRegistry& registry, std::string_view name) {
  registry.add<std::string>(name, [](CommandContext& ctx, std::string code) -> CommandResult {
    AppHandle handle = ctx.handle();
    // The sink and the spawning lambda each hold the handle, since both are used beyond this call.
    // A failure known at once rejects the command; later ones can only be reported as events.
    return null_or(command_api::install_dictionary(
        ctx.app().state<SpellcheckState>(), code, status_sink(handle), dictionary_source(),
        [handle](std::function<void()> task) { handle->runtime().spawn(std::move(task)); }));
  });
}

}  // namespace

void register_spelling_commands(CommandRegistry& registry) {
  registry.add_deferred<std::string, std::string, std::optional<bool>>(
      "check_text", [](CommandContext& ctx, ReplyOnce reply, std::string text, std::string lang,
                       std::optional<bool> crosscheck) {
        AppHandle handle = ctx.handle();
        // The task runs after the handler has returned, so it owns all it needs: the text and
        // language are moved in, and the handle and reply are copied. Capturing ctx or a reference
        // to an argument would leave it dangling.
        handle->runtime().spawn_blocking([handle, reply, text = std::move(text), lang = std::move(lang), crosscheck] {
          App& app = *handle;
          // The states are fetched inside the task through its own handle. An absent crosscheck
          // flag counts as false.
          auto found = command_api::check_text(app.state<SpellcheckState>(), thesauri(app), text, lang,
                                               crosscheck.value_or(false));
          // The return ends the task after a rejection, so only one of the two answers is given.
          if (!found) return reply.reject(Rejection(std::move(found.error())));
          reply.resolve(misspellings(*found));
        });
      });

  registry.add_deferred<std::string, std::string>(
      "suggest", [](CommandContext& ctx, ReplyOnce reply, std::string word, std::string lang) {
        AppHandle handle = ctx.handle();
        // Runs on the blocking pool like check_text and follows the same capture rule: everything
        // is owned by the task, nothing is borrowed from the handler.
        handle->runtime().spawn_blocking([handle, reply, word = std::move(word), lang = std::move(lang)] {
          auto found = command_api::suggest(handle->state<SpellcheckState>(), word, lang);
          if (!found) return reply.reject(Rejection(std::move(found.error())));
          reply.resolve(strings(*found));
        });
      });

  // Adding a word takes the binder's state as well as the spellchecker's, whereas the listing
  // below reads only the latter.
  registry.add<std::string>("add_to_dictionary", [](CommandContext& ctx, std::string word) -> CommandResult {
    return null_or(
        command_api::add_to_dictionary(ctx.app().state<BinderState>(), ctx.app().state<SpellcheckState>(), word));
  });

  registry.add<>("list_dictionary", [](CommandContext& ctx) -> CommandResult {
    return reply_or(command_api::list_dictionary(ctx.app().state<SpellcheckState>()), strings);
  });

  registry.add<>("available_languages", [](CommandContext& ctx) -> CommandResult {
    return reply_or(command_api::available_languages(ctx.app().state<SpellcheckState>()), languages);
  });

  registry.add<>("spellcheck_catalog", [](CommandContext& ctx) -> CommandResult {
    return reply_or(command_api::spellcheck_catalog(ctx.app().state<SpellcheckState>()), catalog);
  });

  // The encoder takes an optional, so a code without a dictionary state can be answered with null.
  registry.add<std::string>("spellcheck_dictionary_status", [](CommandContext& ctx, std::string code) -> CommandResult {
    return reply_or(command_api::spellcheck_dictionary_status(ctx.app().state<SpellcheckState>(), code),
                    dictionary_status);
  });

  // Two names for one behaviour: an update goes through the same install call with the same source
  // and events.
  add_install(registry, "spellcheck_install_dictionary");
  add_install(registry, "spellcheck_update_dictionary");

  // Answers when the deletion call has returned; unlike the install there is no task and no status
  // sink.
  registry.add<std::string>("spellcheck_delete_dictionary", [](CommandContext& ctx, std::string code) -> CommandResult {
    return null_or(command_api::delete_dictionary(ctx.app().state<SpellcheckState>(), code));
  });
}

}  // namespace velmora::app

// The language-pack commands of the writing aids: decode, call the command layer, encode. An
// install answers null at once; its task reports through "<engine>_status_<lang>" events.
#include <memory>
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/lemmatization_ops.hpp"
#include "velmora/command-api/thesaurus_ops.hpp"

namespace velmora::app {

namespace {

// Copies the handle because the sink is used by the install task after the command has answered.
// The event name is chosen by the caller of the sink and passed through unchanged.
language_pack::StatusSink status_sink(const AppHandle& app) {
  return language_pack::StatusSink([app](std::string_view event, const util_io::json::Value& payload) {
    emit_app_event(*app, event, command_api::to_json(payload));
  });
}

// Gives the command layer a way to start a task without knowing the application's runtime. The
// handle is copied into the function, so it can be kept and called later.
command_api::SpawnTask background(const AppHandle& app) {
  return [app](std::function<void()> task) { app->runtime().spawn(std::move(task)); };
}

// The En engine goes first and the Es engine second, as the aggregate expects; swapping them would
// still compile if both have the same type.
command_api::LemmatizerEngines lemmatizers(App& app) {
  return {app.state<LemmatizationEnState>().engine, app.state<LemmatizationEsState>().engine};
}

// Follows the same En, Es order as the lemmatizers.
command_api::ThesaurusEngines thesauri(App& app) {
  return {app.state<ThesaurusEnState>().engine, app.state<ThesaurusEsState>().engine};
}

// Success without a value is answered with null; an error is moved into the rejection.
CommandResult null_or(std::expected<void, CommandError> done) {
  if (!done) return std::unexpected(Rejection(std::move(done.error())));
  return Json(nullptr);
}

}  // namespace

void register_writing_aids_commands(CommandRegistry& registry) {
  registry.add<std::string>("lemmatization_install", [](CommandContext& ctx, std::string lang) -> CommandResult {
    // The sink and the spawner each carry their own handle, so neither depends on ctx once this
    // call is over. Null means the install was accepted, not that it has finished.
    return null_or(command_api::lemmatization_install(lemmatizers(ctx.app()), lang, status_sink(ctx.handle()),
                                                      background(ctx.handle())));
  });

  registry.add<std::string>("lemmatization_get_status", [](CommandContext& ctx, std::string lang) -> CommandResult {
    auto status = command_api::lemmatization_get_status(lemmatizers(ctx.app()), lang);
    if (!status) return std::unexpected(Rejection(std::move(status.error())));
    // Two steps: the language pack first gives its status in its own JSON form, which the command
    // layer's bridge then turns into the application's Json. The payloads of status events pass
    // through the same bridge.
    return command_api::to_json(language_pack::to_json(*status));
  });

  // Runs to its end within the command, with no sink or task, so its null answer comes after the
  // deletion call has returned.
  registry.add<std::string>("lemmatization_delete", [](CommandContext& ctx, std::string lang) -> CommandResult {
    return null_or(command_api::lemmatization_delete(lemmatizers(ctx.app()), lang));
  });

  // Takes the same route as the lemmatizer's install, with the thesaurus engines in place of the
  // lemmatizers.
  registry.add<std::string>("thesaurus_install", [](CommandContext& ctx, std::string lang) -> CommandResult {
    return null_or(command_api::thesaurus_install(thesauri(ctx.app()), lang, status_sink(ctx.handle()),
                                                  background(ctx.handle())));
  });

  registry.add<std::string>("thesaurus_get_status", [](CommandContext& ctx, std::string lang) -> CommandResult {
    auto status = command_api::thesaurus_get_status(thesauri(ctx.app()), lang);
    if (!status) return std::unexpected(Rejection(std::move(status.error())));
    return command_api::to_json(language_pack::to_json(*status));
  });

  registry.add_deferred<std::string, std::string>(
      "thesaurus_lookup", [](CommandContext& ctx, ReplyOnce reply, std::string word, std::string lang) {
        // The lookup is given the lemmatizers along with the thesauri. The command takes word,
        // then lang, but the call takes lang first; both are strings, so the order needs care.
        command_api::thesaurus_lookup(thesauri(ctx.app()), lemmatizers(ctx.app()), lang, std::move(word),
                                      blocking_pool(ctx.handle()),
                                      [reply](std::expected<command_api::ThesaurusReply, CommandError> found) {
                                        // The callback owns a copy of reply because the handler
                                        // has returned by the time the pool's work is done.
                                        // Returning after the rejection keeps the resolve from
                                        // running too.
                                        if (!found) return reply.reject(Rejection(std::move(found.error())));
                                        reply.resolve(command_api::thesaurus_reply_to_json(*found));
                                      });
      });

  registry.add_deferred<std::string, std::vector<std::string>>(
      "lemmatize_batch", [](CommandContext& ctx, ReplyOnce reply, std::string lang, std::vector<std::string> tokens) {
        // The tokens are moved into the call, so the handler must not use them afterwards. Here
        // lang comes first both in the command and in the call.
        command_api::lemmatize_batch(lemmatizers(ctx.app()), lang, std::move(tokens), blocking_pool(ctx.handle()),
                                     [reply](std::expected<std::vector<std::string>, CommandError> lemmas) {
                                       // An error rejects the whole batch; no partial list is
                                       // sent.
                                       if (!lemmas) return reply.reject(Rejection(std::move(lemmas.error())));
                                       Json out = Json::array();
                                       // The callback received the list by value, so each string
                                       // can be moved out. The order is kept, and an empty list
                                       // gives an empty array.
                                       for (auto& lemma : *lemmas) out.push_back(std::move(lemma));
                                       reply.resolve(std::move(out));
                                     });
      });
}

}  // namespace velmora::app

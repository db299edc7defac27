// The part-of-speech commands: decode, call the command layer, encode. An install answers null
// at once; its task reports through "pos_status_<lang>" events.
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/pos_ops.hpp"

namespace velmora::app {

namespace {

// The sink holds its own copy of the handle, because an install task goes on reporting after the
// command has answered.
language_pack::StatusSink status_sink(const AppHandle& app) {
  return language_pack::StatusSink([app](std::string_view event, const util_io::json::Value& payload) {
    emit_app_event(*app, event, command_api::to_json(payload));
  });
}

// Hands over both engines whatever the language; the language text travels beside them to the
// command layer.
command_api::PosEngines taggers(App& app) { return {app.state<PosEnState>().engine, app.state<PosEsState>().engine}; }

// Passes a command error on as a rejection and turns a success without a value into null.
CommandResult null_or(std::expected<void, CommandError> done) {
  if (!done) return std::unexpected(Rejection(std::move(done.error())));
  return Json(nullptr);
}

// Keeps the nesting and order of the input, one array per sentence, so the interface can match
// tokens by position. A sentence without tokens still yields an empty array, which keeps later
// sentences at their index.
Json tagged_json(const command_api::PosTagged& tagged) {
  Json out = Json::array();
  for (const auto& sentence : tagged) {
    Json tokens = Json::array();
    for (const auto& t : sentence) {
      Json token = Json::object();
      token["word"] = t.word;
      // The key is present even without a tag, with null as its value, so a reader need not test
      // for a missing member.
      token["upos"] = t.upos ? Json(std::string(pos::upos_name(*t.upos))) : Json(nullptr);
      token["is_adverb_heuristic"] = t.is_adverb_heuristic;
      token["is_gerund"] = t.is_gerund;
      tokens.push_back(std::move(token));
    }
    out.push_back(std::move(tokens));
  }
  return out;
}

}  // namespace

void register_pos_commands(CommandRegistry& registry) {
  registry.add<std::string>("pos_install", [](CommandContext& ctx, std::string lang) -> CommandResult {
    auto app = ctx.handle();
    // The sink and the spawner capture the handle and not the context, since both may be used once
    // this handler has returned. An error returned directly by pos_install rejects the command at
    // once.
    return null_or(command_api::pos_install(taggers(ctx.app()), lang, status_sink(app),
                                            [app](std::function<void()> task) { app->runtime().spawn(std::move(task)); }));
  });

  registry.add<std::string>("pos_uninstall", [](CommandContext& ctx, std::string lang) -> CommandResult {
    return null_or(command_api::pos_uninstall(taggers(ctx.app()), lang));
  });

  registry.add<std::string>("pos_get_status", [](CommandContext& ctx, std::string lang) -> CommandResult {
    auto status = command_api::pos_get_status(taggers(ctx.app()), lang);
    if (!status) return std::unexpected(Rejection(std::move(status.error())));
    // Two conversions: the status first becomes the utility layer's JSON value, then the Json type
    // that replies use.
    return command_api::to_json(language_pack::to_json(*status));
  });

  // A deferred command returns nothing from its handler; the answer comes through the reply
  // object, which the callback keeps a copy of. The sentences are moved along, so they must not be
  // used here afterwards.
  registry.add_deferred<std::string, std::vector<std::vector<std::string>>>(
      "pos_tag_batch",
      [](CommandContext& ctx, ReplyOnce reply, std::string lang, std::vector<std::vector<std::string>> sentences) {
        auto app = ctx.handle();
        command_api::pos_tag_batch(
            taggers(ctx.app()), lang, std::move(sentences),
            blocking_pool(app),
            [reply](std::expected<command_api::PosTagged, CommandError> tagged) {
              // Returning here keeps the two answers exclusive: a failed batch is rejected and
              // never reaches the resolve below.
              if (!tagged) return reply.reject(Rejection(std::move(tagged.error())));
              reply.resolve(tagged_json(*tagged));
            });
      });
}

}  // namespace velmora::app

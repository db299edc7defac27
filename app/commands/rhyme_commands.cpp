// The rhyme commands: decode, call the command layer, encode. An install answers null at once;
// its task reports through "rhyme_status_<lang>" events.
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/rhyme_ops.hpp"

namespace velmora::app {

// Both keys are required strings; other keys of the object are ignored.
template <>
struct ArgDecoder<command_api::RhymeToken> {
  // Decoding stops at the first fault and returns its text, so a token is handed on only when both
  // fields were read. The object check comes first because the key lookups below assume an object.
  static std::expected<command_api::RhymeToken, std::string> decode(const Json& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct RhymeToken"));
    command_api::RhymeToken token;
    // The pairs bind each key to the field it fills and fix the order of the checks. For {"lang":
    // "en"} the loop stops at the first pair with "missing field `word`"; for {} it names `word`
    // as well, not `lang`.
    for (auto [key, field] : {std::pair{"word", &token.word}, std::pair{"lang", &token.lang}}) {
      auto it = v.find(key);
      if (it == v.end()) return std::unexpected(std::string("missing field `") + key + "`");
      auto text = ArgDecoder<std::string>::decode(*it);
      // The string decoder's own text is passed on as it is, without the key it belongs to.
      if (!text) return std::unexpected(text.error());
      *field = std::move(*text);
    }
    return token;
  }
};

namespace {

// The sink holds its own copy of the handle because the install task calls it after the command
// has returned. Each payload is turned into the application's Json before it goes out as an event.
language_pack::StatusSink status_sink(const AppHandle& app) {
  return language_pack::StatusSink([app](std::string_view event, const util_io::json::Value& payload) {
    emit_app_event(*app, event, command_api::to_json(payload));
  });
}

// The order matters: the En engine first, the Es engine second. All four commands below build
// their pair here.
command_api::RhymeEngines rhyme_engines(App& app) {
  return {app.state<RhymeEnState>().engine, app.state<RhymeEsState>().engine};
}

// An absent key becomes null instead of being dropped, so an entry of the batch answer always has
// both members.
Json key_json(const std::optional<std::string>& key) { return key ? Json(*key) : Json(nullptr); }

// For operations without a value: success is null, and an error is moved into the rejection.
CommandResult null_or(std::expected<void, CommandError> done) {
  if (!done) return std::unexpected(Rejection(std::move(done.error())));
  return Json(nullptr);
}

}  // namespace

void register_rhyme_commands(CommandRegistry& registry) {
  registry.add<std::string>("rhyme_install", [](CommandContext& ctx, std::string lang) -> CommandResult {
    auto app = ctx.handle();
    // The null answer says only that the call was accepted. A failure returned by the call itself
    // still rejects the command, while the outcome of the spawned task reaches the interface
    // through the sink. The spawning lambda copies the handle for the same reason as the sink
    // does.
    return null_or(command_api::rhyme_install(rhyme_engines(ctx.app()), lang, status_sink(app),
                                              [app](std::function<void()> task) { app->runtime().spawn(std::move(task)); }));
  });

  registry.add<std::string>("rhyme_uninstall", [](CommandContext& ctx, std::string lang) -> CommandResult {
    return null_or(command_api::rhyme_uninstall(rhyme_engines(ctx.app()), lang));
  });

  registry.add<std::string>("rhyme_get_status", [](CommandContext& ctx, std::string lang) -> CommandResult {
    auto status = command_api::rhyme_get_status(rhyme_engines(ctx.app()), lang);
    if (!status) return std::unexpected(Rejection(std::move(status.error())));
    return command_api::to_json(language_pack::to_json(*status));
  });

  registry.add_deferred<std::vector<command_api::RhymeToken>>(
      "rhyme_keys_batch", [](CommandContext& ctx, ReplyOnce reply, std::vector<command_api::RhymeToken> tokens) {
        // The handler returns without an answer; the callback below gives it through its own copy
        // of reply.
        auto app = ctx.handle();
        command_api::rhyme_keys_batch(
            rhyme_engines(ctx.app()), std::move(tokens),
            blocking_pool(app),
            [reply](std::expected<std::vector<rhyme::RhymeKeys>, CommandError> keys) {
              // One error rejects the whole batch, and returning here keeps the resolve below from
              // being reached.
              if (!keys) return reply.reject(Rejection(std::move(keys.error())));
              Json out = Json::array();
              for (const auto& k : *keys) {
                // The entries keep the order of the keys. A key set with consonant "at" and no
                // assonant becomes {"consonant": "at", "assonant": null}.
                Json entry = Json::object();
                entry["consonant"] = key_json(k.consonant);
                entry["assonant"] = key_json(k.assonant);
                out.push_back(std::move(entry));
              }
              reply.resolve(std::move(out));
            });
      });
}

}  // namespace velmora::app

// The mascot's window commands and its actions. Most actions only hand the main window an
// instruction; the word count and the snapshot do their work here.
#include <fmt/format.h>

#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/app/commands/core_services.hpp"
#include "velmora/app/commands/mascot.hpp"
#include "velmora/command-api/snapshot_ops.hpp"
#include "velmora/command-api/state_access.hpp"

namespace velmora::app {

namespace {

// The interface tells the outcomes of an action apart by "kind". Failures of an action are
// resolved with such an object too, never rejected.
Json ok(std::string summary, Json data) {
  return Json{{"kind", "ok"}, {"summary", std::move(summary)}, {"data", std::move(data)}};
}

Json needs_confirmation(std::string_view name, std::string_view summary) {
  return Json{{"kind", "needsConfirmation"}, {"action_name", name}, {"summary", summary}};
}

// A not_found error becomes noProject and loses its message; every other kind keeps its text.
Json failed(const CommandError& e) {
  if (e.kind == command_api::ErrorKind::not_found) return Json{{"kind", "noProject"}};
  return Json{{"kind", "error"}, {"message", e.message}};
}

// The fallback covers arguments that are no object, a missing key and a value that is not a
// string: {"format": 3} read for "format" gives the fallback. An empty string that is present is
// returned as it is.
std::string member_text(const Json& args, const char* key, std::string fallback) {
  if (args.is_object()) {
    if (auto it = args.find(key); it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

// The snapshot names the document the writer has open: the interface passes its ULID.
Json snapshot_action(App& app, const Json& args) {
  // The project is checked before the document, so with neither open the answer is noProject
  // rather than the message about a missing document.
  if (!command_api::open_binder_root(app.state<BinderState>())) return Json{{"kind", "noProject"}};
  const std::string ulid = member_text(args, "ulid", "");
  if (ulid.empty()) return Json{{"kind", "error"}, {"message", "no document is open to snapshot"}};
  // The services stay in a local for the whole call because create_snapshot receives only a raw
  // pointer to their event sink.
  const command_api::CoreServices services = core_services(app);
  auto taken = command_api::create_snapshot(services.events.get(), ulid, std::string("Mascot snapshot"),
                                            app.state<BinderState>(),
                                            app.state<SearchState>());
  if (!taken) return failed(taken.error());
  // The summary shows at most the first 16 characters of the id, and substr accepts a shorter one;
  // the data carries the id in full.
  return ok(fmt::format("Snapshot saved ({})", taken->id.substr(0, 16)), Json{{"snapshot_id", taken->id}});
}

// The count runs on the blocking pool and replies from its callback. With 1200 words in one
// document the summary reads "1200 words across 1 document"; zero documents take the plural.
void word_count_action(CommandContext& ctx, ReplyOnce reply) {
  App& app = ctx.app();
  command_api::compute_project_statistics(
      "en", command_api::StatsScope{}, app.state<BinderState>(), nullptr, nullptr, blocking_pool(ctx.handle()),
      [reply](std::expected<command_api::ProjectStatistics, CommandError> stats) {
        if (!stats) return reply.resolve(failed(stats.error()));
        reply.resolve(ok(fmt::format("{} words across {} document{}", stats->word_count, stats->document_count,
                                     stats->document_count == 1 ? "" : "s"),
                         Json{{"word_count", stats->word_count}, {"document_count", stats->document_count}}));
      });
}

}  // namespace

// Each window command's closure shares ownership of the control, which therefore lives as long as
// the registered commands. mascot_execute_action needs no window and does not capture it.
void register_mascot_commands(CommandRegistry& registry, std::shared_ptr<MascotControl> mascot) {
  registry.add<>("mascot_open", [mascot](CommandContext& ctx) -> CommandResult {
    if (auto opened = open_mascot(ctx.app(), *mascot); !opened) return std::unexpected(Rejection(opened.error()));
    return Json(nullptr);
  });
  registry.add<>("mascot_close", [mascot](CommandContext&) -> CommandResult {
    // The control reports plain text, wrapped here as an internal error; open_mascot already
    // returns a CommandError.
    if (auto closed = mascot->close(); !closed) return std::unexpected(Rejection(CommandError::internal(closed.error())));
    return Json(nullptr);
  });
  registry.add<>("mascot_is_open", [mascot](CommandContext&) -> CommandResult { return Json(mascot->is_open()); });

  // Deferred because word_count answers later from its callback; the other actions resolve before
  // the handler returns.
  registry.add_deferred<std::string, Json, bool>(
      "mascot_execute_action", [](CommandContext& ctx, ReplyOnce reply, std::string name, Json args, bool confirmed) {
        // One action that needs the writer's consent: the question to ask, then the summary and
        // the navigation target once confirmed. A null done marks an action carried out here
        // instead of by the main window, and its navigate is never read.
        struct Confirmed {
          const char* name;
          const char* ask;
          const char* done;
          const char* navigate;
        };
        static const Confirmed kConfirmed[] = {
            {"ambient_sounds_play", "Play the current ambient-sounds mix", "Playing ambient sounds.", "ambientSoundsPlay"},
            {"ambient_sounds_stop", "Stop the current ambient-sounds mix", "Stopping ambient sounds.", "ambientSoundsStop"},
            {"toggle_distraction_free", "Toggle distraction-free mode", "Toggling distraction-free mode.",
             "distractionFree"},
            {"create_snapshot", "Save a snapshot of the current document", nullptr, nullptr},
        };
        if (name == "word_count") return word_count_action(ctx, reply);
        // The arguments are passed on whole, while the category only shapes the summary: "editor"
        // gives "Open Settings (editor)", and none gives "Open Settings".
        if (name == "open_settings") {
          const std::string category = member_text(args, "category", "");
          return reply.resolve(ok(category.empty() ? "Open Settings" : fmt::format("Open Settings ({})", category),
                                  Json{{"navigate", "settings"}, {"args", args}}));
        }
        if (name == "open_compile_panel") {
          return reply.resolve(ok(fmt::format("Open compile panel ({})", member_text(args, "format", "the project")),
                                  Json{{"navigate", "compile"}, {"args", args}}));
        }
        if (name == "open_ambient_mixer") {
          return reply.resolve(ok("Opening the ambient-sounds mixer.", Json{{"navigate", "ambientMixer"}}));
        }
        if (name == "open_statistics_panel") {
          return reply.resolve(ok("Opening statistics panel.", Json{{"navigate", "statistics"}}));
        }
        // Only the actions in the table look at confirmed; the ones handled above run whatever its
        // value.
        for (const Confirmed& c : kConfirmed) {
          if (name != c.name) continue;
          // Without confirmation nothing is done: the reply carries the question, and the action
          // runs when the same call comes again with confirmed set to true.
          if (!confirmed) return reply.resolve(needs_confirmation(c.name, c.ask));
          // This test must come before the next line, where a null done would be turned into a
          // std::string.
          if (c.done == nullptr) return reply.resolve(snapshot_action(ctx.app(), args));
          return reply.resolve(ok(c.done, Json{{"navigate", c.navigate}}));
        }
        reply.resolve(Json{{"kind", "unknownAction"}, {"name", name}});
      });
}

}  // namespace velmora::app

// The search panel's command: the writer's text and optional filters, hits in rank order.
#include <optional>
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/search.hpp"
#include "velmora/command-api/state_access.hpp"

namespace velmora::app {

template <>
struct ArgDecoder<command_api::SearchFilters> {
  static std::expected<command_api::SearchFilters, std::string> decode(const Json& v) {
    auto filters = command_api::read_search_filters(command_api::to_strict_value(v));
    if (!filters) return std::unexpected(filters.error().description);
    return std::move(*filters);
  }
};

namespace {

// {ulid, title, disk_path, snippet, rank} per hit, in rank order.
Json hits_to_json(const std::vector<command_api::SearchHit>& hits) {
  Json out = Json::array();
  for (const command_api::SearchHit& hit : hits) {
    Json entry = Json::object();
    entry["ulid"] = hit.ulid;
    entry["title"] = hit.title;
    entry["disk_path"] = hit.disk_path;
    entry["snippet"] = hit.snippet;
    entry["rank"] = hit.rank;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

void register_search_commands(CommandRegistry& registry) {
  registry.add<std::string, std::optional<command_api::SearchFilters>>(
      "search_documents",
      [](CommandContext& ctx, std::string query, std::optional<command_api::SearchFilters> filters) -> CommandResult {
        // The open project's folder, taken before the index lock is: the hits
        // whose file has gone from it are left out.
        auto root = command_api::open_binder_root(ctx.app().state<BinderState>());
        auto hits = command_api::query_search_index(query, filters, ctx.app().state<SearchState>(),
                                                    root ? std::optional(std::move(*root)) : std::nullopt);
        if (!hits) return std::unexpected(Rejection(std::move(hits.error())));
        return hits_to_json(*hits);
      });
}

}  // namespace velmora::app

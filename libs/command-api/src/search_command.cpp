/*
 * Runs a search on the open project's index. The lock is held until the hits are collected,
 * because the search works on the connection inside the locked state; an empty state is answered
 * as no project open.
 */
#include "velmora/command-api/search.hpp"
#include "velmora/command-api/state_access.hpp"

namespace velmora::command_api {

std::expected<std::vector<SearchHit>, CommandError> query_search_index(std::string_view query,
                                                                       const std::optional<SearchFilters>& filters,
                                                                       SearchState& state,
                                                                       const std::optional<std::filesystem::path>& root) {
  auto index = lock_index(state);
  if (!index) return std::unexpected(std::move(index.error()));
  if (!index->operator*().has_value()) return std::unexpected(no_project_open());
  return search_index(**(*index), query, filters, root);
}

}  // namespace velmora::command_api

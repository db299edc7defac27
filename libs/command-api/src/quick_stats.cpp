/*
 * Counts a manuscript's documents and, after stripping their Markdown, their words; a document
 * without words still counts, and a failure to collect the texts is returned as it is.
 */
#include "statistics_manuscript.hpp"
#include "velmora/util-io/text_stats.hpp"

namespace velmora::command_api {

std::expected<QuickStats, CommandError> quick_stats_task(const std::filesystem::path& path) {
  auto texts = manuscript_texts(path, StatsScope{});
  if (!texts) return std::unexpected(std::move(texts.error()));
  QuickStats stats;
  stats.document_count = texts->size();
  for (const std::string& text : *texts) stats.word_count += white_space_tokens(util_io::strip_markdown_body(text));
  return stats;
}

}  // namespace velmora::command_api

// Manuscript statistics: what the statistics dialog, the agent's statistics tool and the home
// screen's badge show. Every request reads the project from disk again; nothing is cached.
// The counting functions are pure and thread-safe; the tasks read files and run on the
// runtime's blocking pool (the command bodies put them there).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/error_conversions.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/command-api/statistics_pos.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::command_api {

// {"kind": "whole"} or {"kind": "documents", "ulids": [...]}.
struct StatsScope {
  bool documents = false;
  std::vector<std::string> ulids;
  bool operator==(const StatsScope&) const = default;
};

struct WordFrequencyEntry {
  std::string word;
  std::uint64_t count = 0;
  bool operator==(const WordFrequencyEntry&) const = default;
};

struct PosCounts {
  std::uint64_t adjective_count = 0;
  std::uint64_t adverb_count = 0;
  std::uint64_t gerund_count = 0;
  bool operator==(const PosCounts&) const = default;
};

struct ProjectStatistics {
  bool scope_is_selection = false;
  std::uint64_t word_count = 0;
  std::uint64_t char_count = 0;
  std::uint64_t char_count_no_spaces = 0;
  std::uint64_t paragraph_count = 0;
  std::uint64_t sentence_count = 0;
  std::uint64_t avg_paragraph_words = 0;
  std::uint64_t avg_sentence_words = 0;
  std::uint64_t document_count = 0;
  std::uint64_t avg_document_words = 0;
  std::uint64_t longest_document_words = 0;
  std::uint64_t shortest_document_words = 0;
  std::uint64_t paperback_pages = 0;
  std::uint64_t printed_pages = 0;
  std::uint64_t reading_time_seconds = 0;
  std::vector<WordFrequencyEntry> word_frequency;
  bool word_frequency_truncated = false;
  std::optional<PosCounts> pos_counts;
  bool operator==(const ProjectStatistics&) const = default;
};

struct QuickStats {
  std::uint64_t word_count = 0;
  std::uint64_t document_count = 0;
  bool operator==(const QuickStats&) const = default;
};

inline constexpr std::size_t kWordFrequencyLimit = 500;

// ---- counting (pure) ------------------------------------------------------------------------

// The figures of a manuscript whose text items are `items` (Markdown, in order). With an engine,
// every sentence is tagged in one call; a failing tagger is an internal error carrying its text.
std::expected<ProjectStatistics, CommandError> statistics_of_items(const std::vector<std::string>& items,
                                                                   const PosEngine* engine,
                                                                   bool scope_is_selection);

// The sentence scanner over a joined text (see statistics_text.cpp for its rules).
std::uint64_t count_sentences(std::string_view text);
// Runs of non-blank lines.
std::uint64_t count_paragraphs(std::string_view text);
// Tokens separated by runs of Unicode White_Space (no front matter is skipped).
std::uint64_t white_space_tokens(std::string_view text);
// Lower-cased, trimmed of non-alphanumeric ends; empty when nothing alphanumeric remains.
std::string frequency_word(std::string_view token);

// Page and reading-time estimates from a word count.
std::uint64_t paperback_pages(std::uint64_t words);
std::uint64_t printed_pages(std::uint64_t words);
std::uint64_t reading_time_seconds(std::uint64_t words);

// ---- tasks (blocking) -----------------------------------------------------------------------

// Reads project.json and the counted documents under `root`.
std::expected<ProjectStatistics, CommandError> project_statistics_task(
    const std::filesystem::path& root, const StatsScope& scope, std::shared_ptr<const PosEngine> engine,
    bool scope_is_selection);

// `path` is used as the project root as given; no project needs to be open.
std::expected<QuickStats, CommandError> quick_stats_task(const std::filesystem::path& path);

// ---- on the blocking pool --------------------------------------------------------------------

// Posts a task to the runtime's blocking pool (a pool that is shutting down may drop it).
using SpawnBlocking = std::function<void(std::function<void()>)>;

template <class T>
using TaskDone = std::function<void(std::expected<T, CommandError>)>;

// Runs `task` through `spawn` and hands its result to `done` exactly once: a task that throws
// answers join_error_to_command_error(false, what), one that is dropped unrun answers it with
// cancelled.
template <class T>
void run_blocking_task(const SpawnBlocking& spawn, std::function<std::expected<T, CommandError>()> task,
                       TaskDone<T> done) {
  struct Pending {
    TaskDone<T> done;
    bool answered = false;
    ~Pending() {
      if (!answered && done) done(std::unexpected(join_error_to_command_error(true)));
    }
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  try {
    spawn([pending, task = std::move(task)]() {
      std::expected<T, CommandError> result = std::unexpected(join_error_to_command_error(true));
      try {
        result = task();
      } catch (const std::exception& e) {
        result = std::unexpected(join_error_to_command_error(false, e.what()));
      } catch (...) {
        result = std::unexpected(join_error_to_command_error(false, "unknown failure"));
      }
      pending->answered = true;
      pending->done(std::move(result));
    });
  } catch (...) {
    // The pending answer reports the task as cancelled once the last copy goes.
  }
}

// Copies the open project's root (BinderState locked only for that), chooses the engine of
// `lang` (used only when its status is ready) and counts on the blocking pool.
void compute_project_statistics(std::string_view lang, const StatsScope& scope, BinderState& binder,
                                std::shared_ptr<const PosEngine> english, std::shared_ptr<const PosEngine> spanish,
                                const SpawnBlocking& spawn, TaskDone<ProjectStatistics> done);

// ---- wire forms -----------------------------------------------------------------------------

util_io::json::Result<StatsScope> read_stats_scope(const util_io::json::Value& value);

}  // namespace velmora::command_api

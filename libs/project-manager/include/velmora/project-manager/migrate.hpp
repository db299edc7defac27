// One-time move of per-machine state that older projects kept inside ".velmora/" (the index,
// synchronisation base copies and baseline, the staging folder) into the cache folder.
// Stateless; run once per open before the index is opened. Never fails as a whole: each
// step reports its outcome, and nothing in ".velmora/" is deleted before its copy was checked
// (except base copies the cache already holds and the transient staging folder).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace velmora::project_manager {

struct MigrationOutcome {
  struct NothingToDo {
    bool operator==(const NothingToDo&) const = default;
  };
  struct TargetExists {
    bool operator==(const TargetExists&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  struct Migrated {
    bool operator==(const Migrated&) const = default;
  };
  std::variant<NothingToDo, TargetExists, Failed, Migrated> value;

  static MigrationOutcome nothing_to_do() { return {NothingToDo{}}; }
  static MigrationOutcome target_exists() { return {TargetExists{}}; }
  static MigrationOutcome failed(std::string message) { return {Failed{std::move(message)}}; }
  static MigrationOutcome migrated() { return {Migrated{}}; }

  bool is_migrated() const { return std::holds_alternative<Migrated>(value); }
  bool is_failed() const { return std::holds_alternative<Failed>(value); }
  bool operator==(const MigrationOutcome&) const = default;
};

// How the migration log prints an outcome: "None", "Some(Migrated)", "Some(Failed(\"…\"))".
std::string describe_outcome(const std::optional<MigrationOutcome>& outcome);

struct MigrationReport {
  std::optional<MigrationOutcome> index;
  std::optional<MigrationOutcome> baseline;
  std::size_t sync_base_moved = 0;
  std::size_t sync_base_left = 0;
  bool staging_removed = false;
  bool operator==(const MigrationReport&) const = default;
};

MigrationReport migrate_project_cache(const std::filesystem::path& root,
                                      const std::filesystem::path& cache_dir);

}  // namespace velmora::project_manager

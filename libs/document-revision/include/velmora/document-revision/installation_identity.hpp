// The installation identity: a short id made once per installation and machine, kept in
// "installation-identity.json" in the application-data folder, and held in a process-wide cell
// for the rest of the process once resolved. Every write that stamps a revision vector asks
// installer_id().
// Thread-safe: the cell is filled at most once (concurrent first calls agree on one id); the
// file functions are stateless.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/document-revision/machine_binding.hpp"

namespace velmora::document_revision {

inline constexpr std::string_view kIdentityFileName = "installation-identity.json";
inline constexpr std::string_view kIdentityLogTarget = "document_revision::identity";

// The identity file's contents.
struct StoredIdentity {
  std::string installation_id;
  std::optional<std::string> machine_binding;  // written as null when absent

  bool operator==(const StoredIdentity&) const = default;
};

// None when the text is not strict JSON, is not an object, repeats a key, lacks a text
// `installation_id` or holds a `machine_binding` that is neither text nor null.
std::optional<StoredIdentity> parse_stored_identity(std::string_view text);
// Two keys, two-space indent, no final line break.
std::string serialize_stored_identity(const StoredIdentity& identity);

// 8 Crockford base-32 characters, the first a letter: the tail of a fresh ULID.
std::string mint_installation_id();

// Keeps, adopts or mints the identity stored in `app_data_dir` for a machine whose binding is
// `machine_binding`, rewriting the file where needed (write failures only lose persistence).
// Does not touch the process cell.
std::string resolve_installation_id(const std::filesystem::path& app_data_dir,
                                    const std::optional<std::string>& machine_binding);

// Fills the process cell from `app_data_dir` (machine binding from `paths`). Does nothing when
// the cell is already filled. Never fails.
void init_installer_id(const std::filesystem::path& app_data_dir);
void init_installer_id(const std::filesystem::path& app_data_dir, const MachineIdPaths& paths);

// The process's installation id. Before init_installer_id it fixes an ephemeral id for the rest
// of the process, with a warning.
std::string installer_id();

}  // namespace velmora::document_revision

// Temporary files that interrupted atomic writes left in a project folder: hidden
// ".~<name>.<n>" (or ".~velmora_tmp.<n>") files beside the file they were meant to replace.
// They are never read, but they pile up over many interrupted saves and can fill a disk.
// Stateless; reads and deletes in the calling thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace velmora::project_manager {

// True for exactly the names the atomic write gives its temporary files: ".~", a name that is
// not empty, ".", then decimal digits. Other ".~" files (an office suite's ".~lock.<file>#")
// do not match.
bool is_atomic_write_temporary_name(std::string_view name);

// How long a temporary file must have been left untouched before it counts as stale: a write
// in flight, by this process or another, is never pulled from under its writer.
inline constexpr std::chrono::seconds stale_temporary_age{120};

// Removes the stale temporary files of the project: in its top folder, every folder the binder
// can hold (hidden folders other than ".velmora" are left alone, links are not followed) and
// ".velmora/". Answers the number removed; failures are logged and skipped.
std::size_t remove_stale_temporaries(const std::filesystem::path& root,
                                     std::chrono::seconds older_than = stale_temporary_age);

}  // namespace velmora::project_manager

// Other processes as /proc shows them: ids, command lines and executables, for the engines that
// find and end the servers an earlier run of this installation left running. A process that
// has ended, or is not ours to read, reads as none.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::util_io {

// A process id as /proc names and pid files hold it: decimal (one leading '+' allowed), ASCII
// white space around it ignored, 1 to INT32_MAX.
std::optional<int> parse_pid(std::string_view text);
// The command-line arguments of a process (/proc/<pid>/cmdline).
std::optional<std::vector<std::string>> process_arguments(int pid);
// The executable a process runs (/proc/<pid>/exe), without the " (deleted)" of a replaced file.
std::optional<std::string> process_executable(int pid);
// When a process started, in clock ticks since boot (/proc/<pid>/stat): with its id, it tells
// a process from a later one given the same id.
std::optional<std::uint64_t> process_started(int pid);
// Equal as paths component by component, or equal once both are made canonical.
bool same_executable(const std::string& a, const std::string& b);
// The running processes, this one left out, whose arguments `matches` accepts.
std::vector<int> processes_where(const std::function<bool(const std::vector<std::string>& args)>& matches);

}  // namespace velmora::util_io

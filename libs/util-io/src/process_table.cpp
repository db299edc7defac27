/*
 * Reads facts about running processes from Linux's /proc: arguments, executable path and start
 * time. Each reader answers nullopt when its entry cannot be read or parsed, so a process that
 * exits midway is simply left out. processes_where combines parse_pid and process_arguments to
 * search all of them.
 */
#include "velmora/util-io/process_table.hpp"

#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>

#include "velmora/util-io/file_read.hpp"

namespace velmora::util_io {

namespace fs = std::filesystem;

std::optional<int> parse_pid(std::string_view text) {
  text = trim_ascii(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "+12" gives 12, while "12a", "-1", "0" and anything above
  // INT32_MAX are refused.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<std::vector<std::string>> process_arguments(int pid) {
  auto bytes = read_file_head("/proc/" + std::to_string(pid) + "/cmdline", 1 << 16);
  // Kernel threads have an empty cmdline and so count as having no arguments.
  if (!bytes || bytes->empty()) return std::nullopt;
  std::vector<std::string> args;
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    auto nul = rest.find('\0');
    // Arguments end in NUL, so a, NUL, NUL, b, NUL gives "a", "" and "b". A last piece without its
    // NUL is kept as well.
    args.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return args;
}

std::optional<std::string> process_executable(int pid) {
  std::error_code ec;
  auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  std::string text = target.string();
  // Linux appends this to the link target once the file has been unlinked.
  constexpr std::string_view deleted = " (deleted)";
  if (text.ends_with(deleted)) text.resize(text.size() - deleted.size());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::uint64_t> process_started(int pid) {
  auto stat = read_file_head("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return std::nullopt;
  // "pid (name) state ppid …": the name may hold spaces and parentheses; the last ')' ends it.
  // The start time is the 22nd field, the 20th after the name.
  const auto paren = stat->rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(*stat).substr(paren + 1);
  // Nineteen rounds, each dropping one field, take rest from field 3 to field 22. The clamps turn
  // npos into the end, so a short line leaves rest empty and gives nullopt.
  for (int field = 3; field < 22; ++field) {
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    rest = rest.substr(std::min(rest.size(), rest.find(' ')));
  }
  rest = trim_ascii(rest);
  rest = rest.substr(0, rest.find(' '));
  std::uint64_t ticks = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ticks);
  if (rest.empty() || ec != std::errc{} || end != rest.data() + rest.size()) return std::nullopt;
  return ticks;
}

bool same_executable(const std::string& a, const std::string& b) {
  // Comparing the text first lets equal paths match even when the file is gone, where canonical
  // would fail.
  if (fs::path(a).lexically_normal() == fs::path(b).lexically_normal()) return true;
  std::error_code ea, eb;
  auto ca = fs::canonical(a, ea);
  auto cb = fs::canonical(b, eb);
  return !ea && !eb && ca == cb;
}

std::vector<int> processes_where(const std::function<bool(const std::vector<std::string>& args)>& matches) {
  std::vector<int> found;
  std::error_code ec;
  const int self = static_cast<int>(::getpid());
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    // Entries that are not process numbers, such as "meminfo", are dropped here.
    auto pid = parse_pid(it->path().filename().string());
    if (!pid || *pid == self) continue;
    auto args = process_arguments(*pid);
    if (args && matches(*args)) found.push_back(*pid);
  }
  return found;
}

}  // namespace velmora::util_io

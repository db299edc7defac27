/*
 * Tells whether a process or one of its descendants holds a listening socket on a port by joining
 * two views of /proc. The net tables give the inodes of the listening sockets, and the descriptor
 * links of each process in the tree are compared with them. Entries that cannot be read are
 * skipped, so missing information leans towards false.
 */
#include "port_owner.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace velmora::languagetool {

namespace fs = std::filesystem;

namespace {

// A process tree larger than this is not a server's: the walk stops there.
constexpr std::size_t kMaxProcesses = 256;

// The links ("socket:[inode]") of the sockets of one /proc/net table listening on `port`.
void listening_sockets(const char* table, std::uint16_t port, std::set<std::string>& out) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
    if (state != "0A") continue;  // LISTEN
    // The port is the hexadecimal text after the last colon: "0100007F:1F90" means port 8080.
    const auto colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    unsigned value = 0;
    const char* end = local.data() + local.size();
    auto [stop, ec] = std::from_chars(local.data() + colon + 1, end, value, 16);
    if (ec == std::errc{} && stop == end && value == port) out.insert("socket:[" + inode + "]");
  }
}

// `pid` and its descendants, through the children lists of every thread.
std::vector<int> process_tree(int pid) {
  // The vector is both result and queue: children are appended and visited later in turn. It is
  // walked by index because push_back may move the elements.
  std::vector<int> tree{pid};
  for (std::size_t at = 0; at < tree.size() && tree.size() < kMaxProcesses; ++at) {
    std::error_code ec;
    const fs::path tasks = "/proc/" + std::to_string(tree[at]) + "/task";
    for (fs::directory_iterator it(tasks, ec), last; !ec && it != last; it.increment(ec)) {
      std::ifstream children(it->path() / "children");
      for (int child = 0; children >> child && tree.size() < kMaxProcesses;) tree.push_back(child);
    }
  }
  return tree;
}

bool holds_any(int pid, const std::set<std::string>& sockets) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), last; !ec && it != last; it.increment(ec)) {
    std::error_code link_ec;
    const fs::path target = fs::read_symlink(it->path(), link_ec);
    // A descriptor closed since the listing fails in read_symlink and is passed over.
    if (!link_ec && sockets.contains(target.string())) return true;
  }
  return false;
}

}  // namespace

bool listens_on(int pid, std::uint16_t port) {
  if (pid <= 0) return false;
  std::set<std::string> sockets;
  listening_sockets("/proc/net/tcp", port, sockets);
  // A dual-stack socket appears in this table alone, even when it serves IPv4 clients.
  listening_sockets("/proc/net/tcp6", port, sockets);
  if (sockets.empty()) return false;
  for (int member : process_tree(pid)) {
    if (holds_any(member, sockets)) return true;
  }
  return false;
}

}  // namespace velmora::languagetool

// Test helper: a TCP socket listening on 127.0.0.1 at a port the system chose, for a test's
// stand-in peer (a download server, an endpoint, a daemon's control port).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace velmora::util_io::testing {

struct LoopbackListener {
  int fd = -1;  // the caller closes it
  std::uint16_t port = 0;
};

inline LoopbackListener listen_on_loopback(int backlog = 16) {
  LoopbackListener out;
  out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(out.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(out.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(out.fd, backlog);
  socklen_t len = sizeof addr;
  ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&addr), &len);
  out.port = ntohs(addr.sin_port);
  return out;
}

}  // namespace velmora::util_io::testing

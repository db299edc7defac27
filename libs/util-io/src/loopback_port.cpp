#include "velmora/util-io/loopback_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::util_io {

std::expected<std::uint16_t, std::string> free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(err)));
  }
  ::close(fd);
  // The kernel reports the port in network byte order.
  return ntohs(addr.sin_port);
}

}  // namespace velmora::util_io

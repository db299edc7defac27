// Whose socket listens on a loopback port, as /proc shows it: a readiness answer counts only
// when it comes from the server this process started, never from another program that took
// the port in the moment between choosing it and the server's own bind.
#pragma once

#include <cstdint>

namespace velmora::languagetool {

// True when a socket listening on `port` (IPv4 or IPv6) is held open by process `pid` or one
// of its descendants.
bool listens_on(int pid, std::uint16_t port);

}  // namespace velmora::languagetool

// A port on 127.0.0.1 that was free a moment ago, for a server this process starts there.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace velmora::util_io {

// The port the system gave a socket bound to 127.0.0.1:0, closed again; the error is the
// system's text.
std::expected<std::uint16_t, std::string> free_loopback_port();

}  // namespace velmora::util_io

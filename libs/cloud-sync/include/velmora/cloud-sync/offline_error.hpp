// Whether an error text means the network or the remote cannot be reached, so the writer sees
// "offline" instead of an error. Pure; thread-safe.
#pragma once

#include <string_view>

namespace velmora::cloud_sync {

// The text, lower-cased, contains one of the phrases of rclone's and Go's network failures
// ("no such host", "connection refused", "i/o timeout", …).
bool is_offline_error(std::string_view text);

}  // namespace velmora::cloud_sync

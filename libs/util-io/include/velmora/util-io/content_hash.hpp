// Content hashes: BLAKE3 of a byte string as 64 lower-case hexadecimal characters. Used for
// optimistic concurrency on documents, the watcher's own-write registry and bookkeeping.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace velmora::util_io {

std::string content_hash(std::string_view bytes);

}  // namespace velmora::util_io

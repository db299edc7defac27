// The revision vector: installation id -> number of writes by that installation, ordered by
// key in byte order (std::string compares as unsigned bytes). Shared by the layout file and
// document front matter so both name one type. A plain value type; no shared state.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velmora::util_io {

using RevisionVector = std::map<std::string, std::uint64_t>;

}  // namespace velmora::util_io

// RevisionVector: per installation id, how many times that installation wrote a file. Carried
// by every document's front matter and by the project layout. A plain value type.
#ifndef VELMORA_UTIL_IO_REVISION_VECTOR_HPP
#define VELMORA_UTIL_IO_REVISION_VECTOR_HPP

#include <cstdint>
#include <map>
#include <string>

namespace velmora::util_io {

using RevisionVector = std::map<std::string, std::uint64_t>;

}  // namespace velmora::util_io

#endif  // VELMORA_UTIL_IO_REVISION_VECTOR_HPP

// The EPUB reader's package record: the manifest (id to href), the spine and the title.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::import_service {

struct OpfPackage {
  std::map<std::string, std::string> manifest;
  std::vector<std::string> spine;
  std::string title;  // trimmed; empty when none
};

// Never fails: a malformed package gives what was read before the fault.
OpfPackage parse_opf(std::string_view opf);

}  // namespace velmora::import_service

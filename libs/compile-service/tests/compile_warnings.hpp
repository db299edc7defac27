// The assembler's own warnings in a test's log capture, without the document reader's.
#pragma once

#include <string>
#include <vector>

#include "velmora/compile-service/assemble.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::compile_service {

inline std::vector<std::string> warnings(const util_io::testing::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& r : log.records()) {
    if (r.level == util_io::LogLevel::warn && r.target == kCompileLogTarget) out.push_back(r.message);
  }
  return out;
}

}  // namespace velmora::compile_service

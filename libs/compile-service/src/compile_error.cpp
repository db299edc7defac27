/*
 * Builds the one-line display text of a compile failure: a prefix chosen by its kind, then the
 * stored detail.
 */
#include "velmora/compile-service/compile_error.hpp"

namespace velmora::compile_service {

std::string CompileError::message() const {
  switch (kind) {
    case Kind::Io: return "I/O error: " + detail;
    case Kind::Write: return "Write error: " + detail;
    case Kind::Json: return "JSON error in " + file + ": " + detail;
    case Kind::BuiltinFormat: return "Cannot save over a built-in format id: " + detail;
  }
  // A kind without a case above yields the bare detail.
  return detail;
}

}  // namespace velmora::compile_service

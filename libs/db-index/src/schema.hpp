// The index schema: every table, index and trigger, run as one batch on each open.
#pragma once

#include <string_view>

namespace velmora::db_index {

extern const std::string_view kSchemaScript;

}  // namespace velmora::db_index

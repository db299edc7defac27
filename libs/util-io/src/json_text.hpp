// Number texts shared by the reader's fault descriptions and the writer.
#pragma once

#include <string>

#include "velmora/util-io/json_value.hpp"

namespace velmora::util_io::json {

// A float as the other readers display it in faults: every digit positional (no exponent),
// a whole number with ".0" ("1.5", "1.0", "0.0000001", "1e39" as "1000…000.0").
std::string display_f64(double f);

// "integer `5`", "integer `-1`", "floating point `1.5`"
std::string describe_number(const Number& n);

}  // namespace velmora::util_io::json

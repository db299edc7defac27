// Conversions between the general JSON value of commands and events (Json) and the strict
// layer's value (util_io::json::Value) through which the files Velmora writes are read and
// written. Pure functions; safe from any thread.
#pragma once

#include "velmora/app/json.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::app {

Json to_json(const util_io::json::Value& value);
util_io::json::Value to_strict_value(const Json& value);

}  // namespace velmora::app

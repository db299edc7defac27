// Conversions between the general JSON value of commands and events (Json) and the strict
// layer's value (util_io::json::Value) through which the files Velmora writes are read and
// written: the dispatcher's edge, where nlohmann meets the project's own JSON. Pure functions;
// safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include "velmora/util-io/json.hpp"

namespace velmora::command_api {

using Json = nlohmann::ordered_json;

Json to_json(const util_io::json::Value& value);
util_io::json::Value to_strict_value(const Json& value);

// A 32-bit float as a JSON number written in the float's shortest form (0.9, not the
// 0.8999999761581421 of its widened double), as the project's files write it.
Json f32_json(float value);

}  // namespace velmora::command_api

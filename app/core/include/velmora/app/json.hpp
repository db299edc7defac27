// The JSON value of command arguments, replies and event payloads. Ordered so that replies keep
// the member order their writers chose (the interface and outside tools read them as written).
#pragma once

#include <nlohmann/json.hpp>

namespace velmora::app {

using Json = nlohmann::ordered_json;

}  // namespace velmora::app

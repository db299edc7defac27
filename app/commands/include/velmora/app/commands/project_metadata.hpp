// How the arguments of set_project_meta are read: one record of the project's metadata (labels,
// statuses, font, word target and deadline, writing mode, typography, language, identity,
// compile options), decoded strictly with the defaults the interface relies on. A stateless
// function; command_api::write_project_meta stores the record.
#pragma once

#include "velmora/command-api/project_meta.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::app {

// "missing field `labels`", "duplicate field `x`", "unknown variant `v`, expected one of …",
// "invalid type: null, expected …" as the JSON reader words them; the record is named
// "struct SetProjectMetaArgs". A missing writing mode is all off with a content width of 0 (a
// given one defaults the width to 680), a missing typography an empty preset at scale 1, a
// missing language "en".
util_io::json::Result<command_api::ProjectMeta> decode_set_project_meta_args(const util_io::json::Value& value);

}  // namespace velmora::app

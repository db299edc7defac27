// The tool catalogue: the 38 tools agents may call, in their fixed order, each with its name,
// description, argument schema and kind. Kept as a resource file (tool-catalog.json) built
// into the library and read through the strict JSON layer once, on first use.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/util-io/json.hpp"

namespace velmora::velmora_mcp {

enum class ToolKind : std::uint8_t { read = 0, ui = 1, edit = 2 };

struct ToolDescriptor {
  std::string name;
  std::string description;
  util_io::json::Value input_schema;
  ToolKind kind = ToolKind::read;
};

// The catalogue, or the reading fault of its resource (a build fault). Thread-safe.
const std::expected<std::vector<ToolDescriptor>, std::string>& tool_catalog();

// The first entry whose name equals `name` byte for byte.
const ToolDescriptor* find_tool(std::string_view name);

// Parses a catalogue resource: an array of {"name", "description", "kind", "input_schema"}.
std::expected<std::vector<ToolDescriptor>, std::string> parse_tool_catalog(std::string_view bytes);

// The resource's bytes as built into the library.
std::string_view tool_catalog_resource();

}  // namespace velmora::velmora_mcp

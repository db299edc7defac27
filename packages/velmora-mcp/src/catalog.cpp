/*
 * Turns the tool catalog resource from JSON into descriptors and looks tools up by name. The
 * catalog is parsed on first use and the result is kept until the process ends, failure included:
 * an unreadable resource stays an error, and each lookup then finds nothing.
 */
#include "velmora/velmora-mcp/catalog.hpp"

#include <array>

namespace velmora::velmora_mcp {

namespace json = util_io::json;

namespace {

// get_enum is given just these words and the ToolKind type, so a word's position ties it to its
// value: keep the enumerators' order.
constexpr std::string_view kKindWords[] = {"read", "ui", "edit"};

}  // namespace

std::expected<std::vector<ToolDescriptor>, std::string> parse_tool_catalog(std::string_view bytes) {
  auto root = json::parse(bytes);
  if (!root) return std::unexpected(root.error().message());
  std::vector<ToolDescriptor> tools;
  auto read = json::get_list(*root, [](const json::Value& v) -> json::Result<ToolDescriptor> {
    ToolDescriptor tool;
    auto fields = json::read_object(
        v, "struct ToolDescriptor",
        {json::required("name", [&](const json::Value& x) { return json::assign(tool.name, json::get_string(x)); }),
         json::required("description",
                        [&](const json::Value& x) { return json::assign(tool.description, json::get_string(x)); }),
         json::required("kind", [&](const json::Value& x) { return json::assign(tool.kind, json::get_enum<ToolKind>(x, kKindWords)); }),
         json::required("input_schema", [&](const json::Value& x) -> json::Status {
           // Only the outer shape is checked; the schema's content is kept as read.
           if (!x.is_object()) return std::unexpected(json::invalid_type(x, "a map"));
           tool.input_schema = x;
           return {};
         })});
    if (!fields) return std::unexpected(fields.error());
    return tool;
  });
  if (!read) return std::unexpected(read.error().message());
  return std::move(*read);
}

const std::expected<std::vector<ToolDescriptor>, std::string>& tool_catalog() {
  static const auto catalog = parse_tool_catalog(tool_catalog_resource());
  return catalog;
}

// Points into the static catalog, so the result stays usable without a copy.
const ToolDescriptor* find_tool(std::string_view name) {
  const auto& catalog = tool_catalog();
  if (!catalog) return nullptr;
  for (const auto& tool : *catalog) {
    if (tool.name.size() == name.size() && tool.name == name) return &tool;
  }
  return nullptr;
}

}  // namespace velmora::velmora_mcp

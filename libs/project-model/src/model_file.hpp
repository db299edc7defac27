// Reading and writing a model file whole, with failures as LayoutError.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/project-model/layout_error.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::project_model::detail {

// Whether the file's metadata can be read (it exists and stat succeeds).
bool metadata_readable(const std::filesystem::path& path);

std::expected<std::string, LayoutError> read_model_file(const std::filesystem::path& path);

// Renders with `render`, then replaces the file atomically.
template <class Render>
std::expected<void, LayoutError> save_model_file(const std::filesystem::path& path, Render render);

std::expected<void, LayoutError> write_model_file(const std::filesystem::path& path,
                                                  std::string_view bytes);

template <class Render>
std::expected<void, LayoutError> save_model_file(const std::filesystem::path& path, Render render) {
  std::string bytes;
  if (util_io::json::Status st = render(bytes); !st) {
    return std::unexpected(LayoutError::json_error(path.string(), st.error()));
  }
  return write_model_file(path, bytes);
}

// Parses the file's bytes with `parse`; a fault becomes Json with the path.
template <class Parse>
auto parse_model_file(const std::filesystem::path& path, std::string_view bytes, Parse parse)
    -> std::expected<typename decltype(parse(bytes))::value_type, LayoutError> {
  auto r = parse(bytes);
  if (!r) return std::unexpected(LayoutError::json_error(path.string(), r.error()));
  return std::move(*r);
}

}  // namespace velmora::project_model::detail

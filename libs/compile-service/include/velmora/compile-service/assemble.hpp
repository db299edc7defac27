// The manuscript assembler: turns a project's binder (as project.json holds it) into the ordered
// items that export writes and the statistics count. Reads document files and nothing else;
// never fails (unreadable or unknown nodes are left out with a warning). Stateless; safe to call
// from several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velmora/compile-service/compile_format.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::compile_service {

inline constexpr std::string_view kCompileLogTarget = "compile_service::assemble";

struct CompileScope {
  enum class Kind { whole, folder, documents };
  Kind kind = Kind::whole;
  std::string folder_ulid;         // folder
  std::vector<std::string> ulids;  // documents, in the order they are wanted

  static CompileScope whole() { return {}; }
  static CompileScope folder(std::string ulid) { return {Kind::folder, std::move(ulid), {}}; }
  static CompileScope documents(std::vector<std::string> ulids) {
    return {Kind::documents, {}, std::move(ulids)};
  }
  bool operator==(const CompileScope&) const = default;
};

struct AssembleOptions {
  CompileScope scope;
  std::vector<std::string> front_matter_ulids;
  std::vector<std::string> back_matter_ulids;
  std::vector<std::string> excluded_ulids;
  std::vector<std::string> excluded_statuses;
  std::optional<CompileFormat> format;  // none: Plain Flow
};

struct TextItem {
  std::string markdown;
  bool operator==(const TextItem&) const = default;
};
struct HeadingItem {
  std::string text;
  std::uint32_t level = 1;
  bool operator==(const HeadingItem&) const = default;
};
struct SeparatorItem {
  bool operator==(const SeparatorItem&) const = default;
};
struct PageBreakItem {
  bool operator==(const PageBreakItem&) const = default;
};
using ManuscriptItem = std::variant<TextItem, HeadingItem, SeparatorItem, PageBreakItem>;

std::vector<ManuscriptItem> assemble_documents(const std::filesystem::path& root,
                                               const std::vector<project_model::ProjectNode>& nodes,
                                               const AssembleOptions& options);

// The body as the manuscript carries it: comment anchors <!--c:ID--> and <!--/c:ID--> removed
// (every other HTML comment kept), then white space trimmed from both ends.
std::string manuscript_body(std::string_view body);

}  // namespace velmora::compile_service

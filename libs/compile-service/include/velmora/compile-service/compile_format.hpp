// The compile format model as far as manuscript assembly needs it: per kind of section, whether
// a title and the body are emitted, what surrounds the body and what breaks sections apart.
// Plain values; safe to share between threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmora::compile_service {

// What comes before a section other than the first of the manuscript.
enum class SectionBreak { none, separator, page_break };

struct SectionLayout {
  bool include_title = false;
  std::uint32_t title_level = 1;
  bool include_body = true;
  std::string body_prefix;
  std::string body_suffix;
  SectionBreak break_before = SectionBreak::none;

  bool operator==(const SectionLayout&) const = default;
};

struct CompileFormat {
  std::string id;
  std::string name;
  SectionLayout document_layout;
  SectionLayout folder_layout;
  // Replaces the document or folder layout of a node whose section type is a key here.
  std::map<std::string, SectionLayout> section_layouts;

  // The layout that applies to a node of this kind and section type.
  const SectionLayout& layout_for(bool is_folder, const std::optional<std::string>& section_type) const;

  bool operator==(const CompileFormat&) const = default;
};

inline constexpr std::string_view kPlainFlowFormatId = "plain-flow";

// "Plain Flow": every document's body as is, no titles, no separators; folders emit nothing.
const CompileFormat& plain_flow_format();

}  // namespace velmora::compile_service

// The argument record of the compile command and the compile preview, as the interface sends
// it, and its conversion into the compile request that the compile service runs. Plain values
// and stateless functions; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velmora/compile-service/assemble.hpp"
#include "velmora/compile-service/compile_format.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::compile_service {

// Keys: "includeTitle", "titleLevel", "includeBody", "bodyPrefix", "bodySuffix", "breakBefore"
// ("none", "separator", "pageBreak"); every key optional, defaulting as SectionLayout does.
struct SectionLayoutDto {
  std::optional<bool> include_title;
  std::optional<std::uint32_t> title_level;
  std::optional<bool> include_body;
  std::optional<std::string> body_prefix;
  std::optional<std::string> body_suffix;
  std::optional<SectionBreak> break_before;
  bool operator==(const SectionLayoutDto&) const = default;
};

// Keys: "id", "name", "document", "folder", "sectionLayouts" (section type → layout).
struct CompileFormatDto {
  std::string id;
  std::string name;
  std::optional<SectionLayoutDto> document;
  std::optional<SectionLayoutDto> folder;
  std::map<std::string, SectionLayoutDto> section_layouts;
  bool operator==(const CompileFormatDto&) const = default;
};

// Keys: "scope", "excludedStatuses", "outPath", "format", "outputKind", "frontMatterUlids",
// "backMatterUlids", "excludedUlids". The scope is {"kind": "whole"}, {"kind": "folder",
// "ulid": …} or {"kind": "documents", "ulids": […]}; absent lists are empty.
struct CompileArgsDto {
  std::optional<CompileScope> scope;
  std::vector<std::string> excluded_statuses;
  std::optional<std::string> out_path;
  std::optional<CompileFormatDto> format;
  std::string output_kind;
  std::vector<std::string> front_matter_ulids;
  std::vector<std::string> back_matter_ulids;
  std::vector<std::string> excluded_ulids;
  bool operator==(const CompileArgsDto&) const = default;
};

struct CompileRequest {
  std::optional<CompileScope> scope;
  std::vector<std::string> excluded_statuses;
  std::optional<CompileFormat> format;
  std::string output_kind;
  std::vector<std::string> front_matter_ulids;
  std::vector<std::string> back_matter_ulids;
  std::vector<std::string> excluded_ulids;
  bool operator==(const CompileRequest&) const = default;
};

// Strict reading: a known key of the wrong type fails with the reader's text, unknown keys are
// skipped, a key given twice is an error.
util_io::json::Result<CompileScope> read_compile_scope(const util_io::json::Value& value);
util_io::json::Result<CompileArgsDto> read_compile_args(const util_io::json::Value& value);

// The output path stays behind: the compile command handles it before the request runs.
CompileRequest into_compile_request(CompileArgsDto args);

CompileFormat to_compile_format(const CompileFormatDto& dto);

// The assembler's options of a request: its scope (whole when none), lists and format.
AssembleOptions assemble_options_for(const CompileRequest& request);

}  // namespace velmora::compile_service

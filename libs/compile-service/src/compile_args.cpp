/*
 * Reads the interface's JSON into DTOs, then turns these into the compile request and the
 * assembler's options. Optionals keep "not given" apart from a given value while reading; layout
 * defaults are filled in only at conversion, from Plain Flow. The order is read_compile_args,
 * into_compile_request, assemble_options_for. Each object reader fills a local DTO through
 * callbacks handed to json::read_object and returns either that DTO or an error, never a
 * half-filled one.
 */
#include "velmora/compile-service/compile_args.hpp"

namespace velmora::compile_service {

namespace json = util_io::json;

namespace {

// Names stand in the order of the enumerators, here and in kBreaks. get_enum is given only the
// type and the list, so a new enumerator needs its name at the matching position.
constexpr std::string_view kScopeKinds[] = {"whole", "folder", "documents"};
constexpr std::string_view kBreaks[] = {"none", "separator", "pageBreak"};

// The target is assigned only after the check, so a failure leaves it as it was. Nested layouts
// take this path too, with read_section_layout as the getter.
template <class T, class F>
json::Status assign_optional(std::optional<T>& target, const json::Value& v, F get) {
  auto r = json::get_optional(v, get);
  if (!r) return std::unexpected(r.error());
  target = std::move(*r);
  return {};
}

// Absent fields stay nullopt rather than taking a default, so that to_layout can tell a missing
// "includeBody" from an explicit false.
json::Result<SectionLayoutDto> read_section_layout(const json::Value& v) {
  SectionLayoutDto dto;
  auto done = json::read_object(
      v, "struct SectionLayoutDto",
      {json::optional("includeTitle", [&](const json::Value& x) { return assign_optional(dto.include_title, x, json::get_bool); }),
       json::optional("titleLevel", [&](const json::Value& x) { return assign_optional(dto.title_level, x, json::get_u32); }),
       json::optional("includeBody", [&](const json::Value& x) { return assign_optional(dto.include_body, x, json::get_bool); }),
       json::optional("bodyPrefix", [&](const json::Value& x) { return assign_optional(dto.body_prefix, x, json::get_string); }),
       json::optional("bodySuffix", [&](const json::Value& x) { return assign_optional(dto.body_suffix, x, json::get_string); }),
       json::optional("breakBefore", [&](const json::Value& x) {
         return assign_optional(dto.break_before, x, [](const json::Value& y) {
           return json::get_enum<SectionBreak>(y, kBreaks);
         });
       })});
  if (!done) return std::unexpected(done.error());
  return dto;
}

// Only "id" must be present; a missing "name" leaves an empty string, and to_compile_format fills
// in missing layouts.
json::Result<CompileFormatDto> read_format(const json::Value& v) {
  CompileFormatDto dto;
  auto done = json::read_object(
      v, "struct CompileFormatDto",
      {json::required("id", [&](const json::Value& x) { return json::assign(dto.id, json::get_string(x)); }),
       json::optional("name", [&](const json::Value& x) { return json::assign(dto.name, json::get_string(x)); }),
       json::optional("document", [&](const json::Value& x) { return assign_optional(dto.document, x, read_section_layout); }),
       json::optional("folder", [&](const json::Value& x) { return assign_optional(dto.folder, x, read_section_layout); }),
       json::optional("sectionLayouts", [&](const json::Value& x) {
         return json::assign(dto.section_layouts, json::get_map(x, read_section_layout));
       })});
  if (!done) return std::unexpected(done.error());
  return dto;
}

// A value that get_optional reads as none gives an empty list, the same as an absent key.
json::Status read_list(std::vector<std::string>& target, const json::Value& v) {
  auto r = json::get_optional(v, json::get_string_list);
  if (!r) return std::unexpected(r.error());
  target = r->value_or(std::vector<std::string>{});
  return {};
}

// base is a copy, so the shared Plain Flow format stays untouched. Fields override one by one:
// {"titleLevel": 2} over a base without titles sets the level but still shows no title.
SectionLayout to_layout(const SectionLayoutDto& dto, SectionLayout base) {
  if (dto.include_title) base.include_title = *dto.include_title;
  if (dto.title_level) base.title_level = *dto.title_level;
  if (dto.include_body) base.include_body = *dto.include_body;
  if (dto.body_prefix) base.body_prefix = *dto.body_prefix;
  if (dto.body_suffix) base.body_suffix = *dto.body_suffix;
  if (dto.break_before) base.break_before = *dto.break_before;
  return base;
}

}  // namespace

// Takes two passes, because the fields to require depend on "kind", which may stand anywhere in
// the object.
json::Result<CompileScope> read_compile_scope(const json::Value& value) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "internally tagged enum CompileScope"));
  const json::Value* kind = nullptr;
  for (const json::Member& m : value.members()) {
    if (m.key == "kind") {
      // The scan goes on after the first hit so that a second "kind" is reported.
      if (kind != nullptr) return std::unexpected(json::duplicate_field(m));
      kind = &m.value;
    }
  }
  if (kind == nullptr) return std::unexpected(json::missing_field(value, "kind"));
  auto which = json::get_enum<CompileScope::Kind>(*kind, kScopeKinds);
  if (!which) return std::unexpected(which.error());
  CompileScope scope;
  scope.kind = *which;
  // "kind" has been read by now; it is listed again only as a known key, with nothing left to
  // store.
  const auto ignore = [](const json::Value&) -> json::Status { return {}; };
  json::Status done;
  switch (scope.kind) {
    case CompileScope::Kind::whole:
      done = json::read_object(value, "struct variant CompileScope::Whole", {json::required("kind", ignore)});
      break;
    case CompileScope::Kind::folder:
      done = json::read_object(value, "struct variant CompileScope::Folder",
                               {json::required("kind", ignore), json::required("ulid", [&](const json::Value& x) {
                                  return json::assign(scope.folder_ulid, json::get_string(x));
                                })});
      break;
    case CompileScope::Kind::documents:
      done = json::read_object(value, "struct variant CompileScope::Documents",
                               {json::required("kind", ignore), json::required("ulids", [&](const json::Value& x) {
                                  return json::assign(scope.ulids, json::get_string_list(x));
                                })});
      break;
  }
  if (!done) return std::unexpected(done.error());
  return scope;
}

json::Result<CompileArgsDto> read_compile_args(const json::Value& value) {
  CompileArgsDto dto;
  auto done = json::read_object(
      value, "struct CompileArgsDto",
      {json::optional("scope", [&](const json::Value& x) { return assign_optional(dto.scope, x, read_compile_scope); }),
       json::optional("excludedStatuses", [&](const json::Value& x) { return read_list(dto.excluded_statuses, x); }),
       json::optional("outPath", [&](const json::Value& x) { return assign_optional(dto.out_path, x, json::get_string); }),
       json::optional("format", [&](const json::Value& x) { return assign_optional(dto.format, x, read_format); }),
       json::optional("outputKind", [&](const json::Value& x) {
         // output_kind is a plain string, so none becomes "" by way of a local optional. After a
         // read failure r still carries the error out.
         std::optional<std::string> kind;
         auto r = assign_optional(kind, x, json::get_string);
         dto.output_kind = kind.value_or(std::string());
         return r;
       }),
       json::optional("frontMatterUlids", [&](const json::Value& x) { return read_list(dto.front_matter_ulids, x); }),
       json::optional("backMatterUlids", [&](const json::Value& x) { return read_list(dto.back_matter_ulids, x); }),
       json::optional("excludedUlids", [&](const json::Value& x) { return read_list(dto.excluded_ulids, x); })});
  if (!done) return std::unexpected(done.error());
  return dto;
}

CompileFormat to_compile_format(const CompileFormatDto& dto) {
  const CompileFormat& plain = plain_flow_format();
  CompileFormat format;
  format.id = dto.id;
  format.name = dto.name;
  format.document_layout = dto.document ? to_layout(*dto.document, plain.document_layout) : plain.document_layout;
  format.folder_layout = dto.folder ? to_layout(*dto.folder, plain.folder_layout) : plain.folder_layout;
  // Section types start from Plain Flow's document layout, not from dto.document: if "document"
  // sets includeTitle and type "scene" sets only titleLevel 2, scenes get no title. Types used on
  // folders share this base, but there the assembler reads just the title and break settings.
  for (const auto& [type, layout] : dto.section_layouts) {
    format.section_layouts.emplace(type, to_layout(layout, plain.document_layout));
  }
  return format;
}

CompileRequest into_compile_request(CompileArgsDto args) {
  CompileRequest request;
  request.scope = std::move(args.scope);
  request.excluded_statuses = std::move(args.excluded_statuses);
  // A missing format stays none, which the Assembler later takes as Plain Flow.
  if (args.format) request.format = to_compile_format(*args.format);
  request.output_kind = std::move(args.output_kind);
  request.front_matter_ulids = std::move(args.front_matter_ulids);
  request.back_matter_ulids = std::move(args.back_matter_ulids);
  request.excluded_ulids = std::move(args.excluded_ulids);
  return request;
}

// Copies everything, so the request stays usable and the options do not depend on its lifetime.
// output_kind is not passed on, as AssembleOptions has no place for it.
AssembleOptions assemble_options_for(const CompileRequest& request) {
  AssembleOptions options;
  options.scope = request.scope.value_or(CompileScope::whole());
  options.front_matter_ulids = request.front_matter_ulids;
  options.back_matter_ulids = request.back_matter_ulids;
  options.excluded_ulids = request.excluded_ulids;
  options.excluded_statuses = request.excluded_statuses;
  options.format = request.format;
  return options;
}

}  // namespace velmora::compile_service
